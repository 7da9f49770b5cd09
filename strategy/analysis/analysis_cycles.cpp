// The two pair cycles: the per-spin advance and the realignment to wait_n mod 3, with the
// console line of each realignment occasion (the texts the session prints, kept together here).
#include <string>

#include "analysis/analysis.hpp"

namespace kelvane::analysis {

namespace {
// Views into string literals, so a Prefixes can be returned by value and its texts outlive the
// call.
struct Prefixes {
  std::string_view slut;
  std::string_view reverse;
};

Prefixes prefixes_of(RealignOccasion occasion) {
  switch (occasion) {
    case RealignOccasion::initial_seed:
      return {"[KLV] SLUT idx reset on initial seed to ",
              "[KLV] REVERSE_SLUT idx reset on initial seed to "};
    case RealignOccasion::seed_non_ultimate:
      return {"[KLV] SLUT idx reset on seed (non-ultimate) to ",
              "[KLV] REVERSE_SLUT idx reset on seed (non-ultimate) to "};
    case RealignOccasion::ultimate_reaches_wait_n:
      return {"[KLV] SLUT idx reset when ultimate reaches wait_n to ",
              "[KLV] REVERSE_SLUT idx reset when ultimate reaches wait_n to "};
    case RealignOccasion::non_ultimate_reaches_wait_n:
      return {"[KLV] SLUT idx reset when non-ultimate reaches wait_n to ",
              "[KLV] REVERSE_SLUT idx reset when non-ultimate reaches wait_n to "};
    case RealignOccasion::win_immediate_trigger:
      return {"[KLV] SLUT idx reset on WIN immediate trigger to ",
              "[KLV] REVERSE_SLUT idx reset on WIN immediate trigger to "};
  }
  // A value that no case names ends here; realign_cycle would still move the cycle, with a line
  // that starts at the bare position.
  return {"", ""};
}
}  // namespace

// Moves at most one cycle, the one the effective mode names exactly; any other mode leaves both in
// place. Positions run 0, 1, 2 and wrap to 0.
void advance_cycles(CyclePositions& cycles, std::string_view effective_mode) {
  if (effective_mode == "slut") cycles.slut_idx = (cycles.slut_idx + 1) % 3;
  if (effective_mode == "reverse_slut") cycles.rev_slut_idx = (cycles.rev_slut_idx + 1) % 3;
}

std::string_view realign_prefix(RealignOccasion occasion, bool reverse) {
  const Prefixes p = prefixes_of(occasion);
  return reverse ? p.reverse : p.slut;
}

// A mode outside the two cycles returns nullopt before anything is written; otherwise only that
// mode's own position changes, whatever it was before.
std::optional<std::string> realign_cycle(CyclePositions& cycles, std::string_view mode,
                                         std::int64_t wait_n, RealignOccasion occasion) {
  const bool reverse = mode == "reverse_slut";
  if (!reverse && mode != "slut") return std::nullopt;
  // The added 3 keeps a negative wait_n in range: -1 % 3 is -1, which becomes 2. For wait_n 7 the
  // line ends in "1 (wait_n=7)".
  const int position = static_cast<int>(((wait_n % 3) + 3) % 3);  // floor form, like wait_n % 3
  (reverse ? cycles.rev_slut_idx : cycles.slut_idx) = position;
  std::string line(realign_prefix(occasion, reverse));
  line += std::to_string(position);
  line += " (wait_n=";
  line += std::to_string(wait_n);
  line += ")";
  return line;
}

}  // namespace kelvane::analysis
