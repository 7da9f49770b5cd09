// Spin history analysis: results as integers, their dozen/column category, the pair each
// selection mode bets, the two pair cycles, and the virtual-loss counting of the waiting phase.
//
// Plain C++ over normalised results (no Python). The history is always passed as a view
// (std::span<const std::int64_t>, oldest first); nothing here copies it or keeps state.
//
// Result values. The session normalises every host value once (normalize_result in
// results_py.hpp) into a std::int64_t: the integer itself, −1 when the value is not a number.
// A host integer beyond 64 bits (the interpreter's ints are unbounded) is stored as a
// *representative*: an int64 at the far end of the range on the same side of zero with the same
// floor remainder mod 3 (see big_result_representative). Every rule here only looks at a result's
// category, and the representative has exactly the category the real number has: no dozen, and
// the column of its floor remainder mod 3. Text output (log lines) must use the original int,
// which results_py.hpp hands back alongside.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::analysis {

// ---------------------------------------------------------------------------------------------
// Results and table categories

// The bet family. Only the exact string "dozens" selects dozens; every other text selects columns.
enum class Family : std::uint8_t { dozens, columns };
Family family_from(std::string_view family);

// The sentinel of a value that is not a result.
inline constexpr std::int64_t NOT_A_RESULT = -1;

// Representative of an integer beyond the int64 range (see the file comment): `negative` is its
// sign, `floor_mod3` its remainder mod 3 in floor form (0, 1 or 2, as the interpreter's n % 3 gives).
// Positive ones land in [INT64_MAX-2, INT64_MAX], negative ones in [INT64_MIN, INT64_MIN+2].
std::int64_t big_result_representative(bool negative, int floor_mod3);

// 1 for 1-12, 2 for 13-24, 3 for 25-36, else 0 (zero, negatives, 37 and above).
inline int dozen_of(std::int64_t n) {
  if (n >= 1 && n <= 12) return 1;
  if (n >= 13 && n <= 24) return 2;
  if (n >= 25 && n <= 36) return 3;
  return 0;
}
// 0 for 0; otherwise 3 when n's floor remainder mod 3 is 0, else that remainder.
// No range check: −1 is column 2, −5 column 1, 37 column 1, 39 column 3.
inline int column_of(std::int64_t n) {
  if (n == 0) return 0;
  const int r = static_cast<int>(n % 3);  // −2..2; defined for every int64, INT64_MIN included
  return r == 0 ? 3 : (r < 0 ? r + 3 : r);
}
// dozen_of in the dozens family, column_of otherwise. (Inline: it runs for every history entry.)
inline int cat_of(std::int64_t n, Family family) {
  return family == Family::dozens ? dozen_of(n) : column_of(n);
}
int cat_of(std::int64_t n, std::string_view family);

// True for exactly "French Roulette Gold" or "French Roulette La Partage" (case-sensitive).
bool is_french_table(std::string_view table);

// ---------------------------------------------------------------------------------------------
// Pair selection rules

// Two different categories 1-3, in betting order.
struct Pair {
  int d1;
  int d2;
  friend bool operator==(const Pair&, const Pair&) = default;
};

inline constexpr std::array<Pair, 3> SLUT_SEQ{{{1, 2}, {1, 3}, {2, 3}}};
inline constexpr std::array<Pair, 3> REVERSE_SLUT_SEQ{{{2, 3}, {1, 3}, {1, 2}}};

using History = std::span<const std::int64_t>;  // normalised results, oldest first

namespace detail {
// How a mode name chooses its pair; names are matched exactly, first match wins.
enum class Rule : std::uint8_t { fixed, slut, reverse_slut, ftw, plague, rarest };
struct ModeRule {
  Rule rule;
  Pair fixed_pair;  // for Rule::fixed
};
}  // namespace detail

// The category of the most recent categorised result, then the most recent category different
// from it. With one category in the whole history: (it, the lowest other); with none: (1, 2).
Pair last_two_winners(History recent, Family family);
// The category (1-3) of the most recent categorised result; nullopt when there is none.
std::optional<int> last_nonzero_category(History recent, Family family);
// The two categories other than last_cat, ascending; (1, 2) when last_cat is not 1-3.
Pair plague_pair(std::optional<int> last_cat);
// The two categories absent longest (distance counted over every entry, zeros included; a
// category never seen counts as history length + 1), longest first, ties by lower number.
Pair rarest_pair(History recent, Family family);

// The session's positions in SLUT_SEQ and REVERSE_SLUT_SEQ, always 0, 1 or 2; both 0 at start.
struct CyclePositions {
  int slut_idx = 0;
  int rev_slut_idx = 0;
};

// The pair of one spin for its effective mode, names matched exactly (case-sensitive):
// the three static names and labels, "slut", "reverse_slut" (current cycle position), "plague",
// "rarest"; every other name ("ftw", "ultimate", "Static12", ...) gets the ftw rule. The history
// rules apply only when use_recent is true; otherwise plague, rarest and ftw give (1, 2).
Pair pair_for_mode(std::string_view effective_mode, History recent, Family family,
                   bool use_recent, const CyclePositions& cycles);
// The same for a name already resolved by spin_rule_of.
Pair pair_for_mode(const detail::ModeRule& rule, History recent, Family family, bool use_recent,
                   const CyclePositions& cycles);
// How pair_for_mode reads a mode name, for a caller that asks again with the same name.
detail::ModeRule spin_rule_of(std::string_view effective_mode);

// Cycle advance at the end of a spin whose result was read: slut_idx moves on when the spin's
// effective mode was exactly "slut", rev_slut_idx when it was exactly "reverse_slut".
void advance_cycles(CyclePositions& cycles, std::string_view effective_mode);
// The same for the mode's rule as spin_rule_of reads it (its cycle rules are those two names').
inline void advance_cycles(CyclePositions& cycles, const detail::ModeRule& rule) {
  if (rule.rule == detail::Rule::slut) cycles.slut_idx = (cycles.slut_idx + 1) % 3;
  if (rule.rule == detail::Rule::reverse_slut) cycles.rev_slut_idx = (cycles.rev_slut_idx + 1) % 3;
}

// The five occasions on which a cycle is realigned to wait_n mod 3.
enum class RealignOccasion : std::uint8_t {
  initial_seed,                 // session start, ultimate mode, a listed mode already qualifies
  seed_non_ultimate,            // session start, any other mode, the seed already qualifies
  ultimate_reaches_wait_n,      // ultimate waiting phase, a listed mode reaches wait_n
  non_ultimate_reaches_wait_n,  // other modes' waiting phase reaches wait_n
  win_immediate_trigger,        // ultimate, after a win the recomputed counts already trigger
};

// The console text that begins the realignment line of an occasion, for the slut cycle or
// (reverse = true) the reverse cycle, e.g. "[KLV] SLUT idx reset on initial seed to ".
std::string_view realign_prefix(RealignOccasion occasion, bool reverse);

// Realigns the cycle of `mode` (the mode that starts or resumes real betting) when it is exactly
// "slut" or "reverse_slut": its position becomes wait_n mod 3 (floor form). Returns the one log
// line to print, e.g. "[KLV] SLUT idx reset on seed (non-ultimate) to 2 (wait_n=5)", or nullopt
// (nothing changed) for any other mode. Prints nothing itself.
std::optional<std::string> realign_cycle(CyclePositions& cycles, std::string_view mode,
                                         std::int64_t wait_n, RealignOccasion occasion);

// ---------------------------------------------------------------------------------------------
// Waiting-phase virtual losses

// True when a result of category `cat` is a virtual loss for mode m, judged against the pair m
// would have bet after history_before (exact names): static names/labels their pair; "slut" and
// "reverse_slut" the cycle element at history_before.size() mod 3; "ftw" last_two_winners (or
// (1, 2) on an empty history); "plague" and "rarest" their rules; any other name (1, 2).
// Category 0 is always a loss.
bool virtual_loss_for_mode(std::string_view m, History history_before, int cat, Family family);

namespace detail {
// Index of the most recent entry of each category 1-3 within history[0, end), −1 when absent.
// (Here rather than with the rules so that a waiting spin can walk its history once for all
// its listed modes' counts.)
class LastSeen {
 public:
  // Walks back from end − 1 until all three categories are found (or the history is used up).
  LastSeen(History history, Family family, std::size_t end);
  // The whole of `history` with its positions already known (LastPositions keeps them).
  LastSeen(History history, Family family, const std::array<std::int64_t, 4>& positions)
      : history_(history), family_(family), end_(history.size()), pos_(positions) {}

  std::size_t end() const { return end_; }
  std::int64_t pos(int cat) const { return pos_[cat]; }
  const std::array<std::int64_t, 4>& positions() const { return pos_; }

  // Shrinks the window to history[0, end − 1). Each category's search only ever moves towards
  // older entries, so shrinking through a whole history costs O(size) in all.
  void drop_last();

  // The rules, for the window history[0, end).
  Pair ftw_pair() const;                       // last_two_winners
  std::optional<int> last_category() const;    // last_nonzero_category
  Pair rarest() const;                         // rarest_pair

 private:
  std::int64_t find_before(int cat, std::int64_t from) const;  // newest index < from, or −1

  History history_;
  Family family_;
  std::size_t end_;
  std::array<std::int64_t, 4> pos_{-1, -1, -1, -1};  // [0] unused
};

// LastSeen's positions for a history that grows at its end and loses its oldest entries, kept
// step by step so that a loop reading them at every result walks nothing.
class LastPositions {
 public:
  // Walks `history` once.
  void reset(History history, Family family) {
    family_ = family;
    for (int c = 1; c <= 3; ++c) pos_[c] = LastSeen(history, family, history.size()).pos(c);
  }
  // `result` appended; the history now holds `size` entries.
  void appended(std::int64_t result, std::size_t size) {
    const int c = cat_of(result, family_);
    if (c != 0) pos_[c] = static_cast<std::int64_t>(size) - 1;
  }
  // The oldest n entries dropped: a category whose newest entry went with them is gone.
  void dropped_oldest(std::size_t n) {
    for (int c = 1; c <= 3; ++c)
      pos_[c] = pos_[c] >= static_cast<std::int64_t>(n) ? pos_[c] - static_cast<std::int64_t>(n) : -1;
  }
  // The walk of `history`, the history these positions follow.
  LastSeen seen(History history) const { return LastSeen(history, family_, pos_); }

 private:
  Family family_ = Family::dozens;
  std::array<std::int64_t, 4> pos_{-1, -1, -1, -1};  // [0] unused
};
}  // namespace detail

// pair_for_mode(rule, recent, family, true, cycles) with `recent` already walked (`seen`'s window
// the whole of it), for a pass that walks its history once for its pair and its waiting counts.
Pair pair_for_mode(const detail::ModeRule& rule, const detail::LastSeen& seen,
                   const CyclePositions& cycles);

// What compute_initial_wait_count reads from a mode name, resolved once so that a count made on
// every waiting spin compares no strings: the cycle of the lower-cased name (nullptr for neither
// "slut" nor "reverse_slut"), whether the lower-cased name begins with "static", and the
// virtual-loss rule of the unchanged name.
struct WaitJudge {
  const std::array<Pair, 3>* cycle = nullptr;
  bool skips_zeros = false;
  detail::ModeRule rule{detail::Rule::fixed, {1, 2}};
};
WaitJudge wait_judge_of(std::string_view mode_name);

// The number of virtual losses in a row that end `history`, capped at wait_n_val (0 when
// wait_n_val <= 0). mode_name is lower-cased to recognise "slut"/"reverse_slut" (judged over the
// last wait_n_val entries with the cycle starting at the oldest of them) and the static modes
// (names beginning with "static" pass over zeros); every other mode is judged entry by entry with
// virtual_loss_for_mode and the unchanged name. Pass "" for a missing mode name.
// Cost: amortised O(history size) at worst, usually a few dozen entries.
std::int64_t compute_initial_wait_count(History history, std::string_view mode_name,
                                        std::int64_t wait_n_val, Family family);
// The same count for a name already resolved by wait_judge_of; `walked`, when given, is the walk
// of the whole of `history` (LastPositions keeps one), which the count then starts from.
std::int64_t compute_initial_wait_count(History history, const WaitJudge& judge,
                                        std::int64_t wait_n_val, Family family,
                                        const detail::LastSeen* walked = nullptr);

// The count over history_before followed by one result of category `cat`, from `prev`, the count
// over history_before (same judge and wait_n_val > 0): the new result judged against the pair the
// mode would have bet after history_before, then the run extended or ended. Equal to the
// recomputation for every judge but the cycles, whose count is judged with the cycle starting at
// the oldest of the last wait_n entries and so moves with every new result: nullopt for those.
std::optional<std::int64_t> extend_wait_count(std::int64_t prev, History history_before, int cat,
                                              const WaitJudge& judge, std::int64_t wait_n_val,
                                              Family family);
// The same with history_before already walked (its window ending at its size), for several
// modes judged against one history. (Defined here: a waiting spin makes it for every listed mode.)
inline std::optional<std::int64_t> extend_wait_count(std::int64_t prev,
                                                     const detail::LastSeen& before, int cat,
                                                     const WaitJudge& judge,
                                                     std::int64_t wait_n_val) {
  if (judge.cycle != nullptr) return std::nullopt;
  if (wait_n_val <= 0) return 0;
  if (cat == 0 && judge.skips_zeros) return prev;  // passed over, the run unchanged
  if (cat != 0) {
    // the pair the mode would have bet after history_before
    const Pair p = [&] {
      using detail::Rule;
      switch (judge.rule.rule) {
        case Rule::ftw: return before.ftw_pair();
        case Rule::plague: return plague_pair(before.last_category());
        case Rule::rarest: return before.rarest();
        case Rule::slut: return SLUT_SEQ[before.end() % 3];
        case Rule::reverse_slut: return REVERSE_SLUT_SEQ[before.end() % 3];
        case Rule::fixed: break;
      }
      return judge.rule.fixed_pair;
    }();
    if (cat == p.d1 || cat == p.d2) return 0;  // a virtual win ends the run
  }
  return prev + 1 < wait_n_val ? prev + 1 : wait_n_val;
}

}  // namespace kelvane::analysis
