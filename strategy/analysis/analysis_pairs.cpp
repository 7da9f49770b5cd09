// Pair selection rules: ftw, plague, rarest, the fixed pairs and the cycles, and the per-spin
// choice of a pair for the effective mode.
#include <algorithm>

#include "analysis/analysis.hpp"
#include "analysis/analysis_rules.hpp"

namespace kelvane::analysis {
namespace detail {

// Walks from the newest entry back and stops once all three categories are placed, so a long
// history is rarely read in full. Entries of category 0 are passed over, and an end beyond the
// history is clamped to its size.
LastSeen::LastSeen(History history, Family family, std::size_t end)
    : history_(history), family_(family), end_(std::min(end, history.size())) {
  int missing = 3;
  for (std::size_t i = end_; i-- > 0 && missing > 0;) {
    const int c = cat_of(history_[i], family_);
    if (c != 0 && pos_[c] < 0) {
      pos_[c] = static_cast<std::int64_t>(i);
      --missing;
    }
  }
}

// The search excludes from itself. Its -1 for "none older" is the same mark that the other methods
// read as never seen.
std::int64_t LastSeen::find_before(int cat, std::int64_t from) const {
  for (std::int64_t i = from - 1; i >= 0; --i) {
    if (cat_of(history_[static_cast<std::size_t>(i)], family_) == cat) return i;
  }
  return -1;
}

// Shrinks the window by its newest entry. Only a category last seen at that entry needs a new
// search, and it resumes just below, so stepping through a whole history reads each entry at most
// once per category.
void LastSeen::drop_last() {
  if (end_ == 0) return;
  // end_ is exclusive, so its decremented value is the index of the entry that leaves the window.
  const auto dropped = static_cast<std::int64_t>(--end_);
  for (int c = 1; c <= 3; ++c) {
    if (pos_[c] == dropped) pos_[c] = find_before(c, dropped);
  }
}

Pair LastSeen::ftw_pair() const {
  // Newest category first, then the newest different one.
  int first = 0, second = 0;
  for (int c = 1; c <= 3; ++c) {
    if (pos_[c] < 0) continue;
    // With positions 4, 9 and 7 for categories 1, 2 and 3, category 2 displaces 1 into second
    // place, then 3 replaces 1 there, giving (2, 3).
    if (first == 0 || pos_[c] > pos_[first]) {
      second = first;
      first = c;
    } else if (second == 0 || pos_[c] > pos_[second]) {
      second = c;
    }
  }
  if (first == 0) return {1, 2};
  // Only one category in the whole window: the others all count 0, so the lowest one follows.
  if (second == 0) return {first, first == 1 ? 2 : 1};
  return {first, second};
}

std::optional<int> LastSeen::last_category() const {
  int best = 0;
  for (int c = 1; c <= 3; ++c) {
    if (pos_[c] >= 0 && (best == 0 || pos_[c] > pos_[best])) best = c;
  }
  if (best == 0) return std::nullopt;
  return best;
}

// With positions 5, -1 and 2 for categories 1, 2 and 3, the order is 2, 3, 1 and the pair is (2,
// 3).
Pair LastSeen::rarest() const {
  // Absent longest = seen at the oldest index; never seen (−1) is older than any index, and
  // equal values (only ever two never-seen ones) keep the lower category first.
  std::array<int, 3> order{1, 2, 3};
  std::stable_sort(order.begin(), order.end(),
                   [this](int a, int b) { return pos_[a] < pos_[b]; });
  return {order[0], order[1]};
}

std::optional<Pair> static_pair(std::string_view mode) {
  if (mode == "First and second" || mode == "static12") return Pair{1, 2};
  if (mode == "First and Third" || mode == "static13") return Pair{1, 3};
  if (mode == "Second and third" || mode == "static23") return Pair{2, 3};
  return std::nullopt;
}

namespace {
// Shared by both tables below, so they agree on the fixed pairs and the cycles and differ only in
// their fallback.
std::optional<ModeRule> named_rule(std::string_view mode) {
  if (auto p = static_pair(mode)) return ModeRule{Rule::fixed, *p};
  if (mode == "slut") return ModeRule{Rule::slut, {}};
  if (mode == "reverse_slut") return ModeRule{Rule::reverse_slut, {}};
  return std::nullopt;
}
}  // namespace

ModeRule spin_rule(std::string_view mode) {
  if (auto r = named_rule(mode)) return *r;
  if (mode == "plague") return {Rule::plague, {}};
  if (mode == "rarest") return {Rule::rarest, {}};
  return {Rule::ftw, {}};
}

// "ftw" has to be named here, because the fallback is the fixed pair and not the ftw rule.
ModeRule judge_rule(std::string_view mode) {
  if (auto r = named_rule(mode)) return *r;
  if (mode == "ftw") return {Rule::ftw, {}};
  if (mode == "plague") return {Rule::plague, {}};
  if (mode == "rarest") return {Rule::rarest, {}};
  return {Rule::fixed, {1, 2}};
}

// Negative positions fold into range as well: -1 gives element 2.
Pair cycle_pair(const std::array<Pair, 3>& seq, std::int64_t position) {
  const auto r = static_cast<std::size_t>(((position % 3) + 3) % 3);
  return seq[r];
}

}  // namespace detail

Pair last_two_winners(History recent, Family family) {
  return detail::LastSeen(recent, family, recent.size()).ftw_pair();
}

// Same answer as LastSeen::last_category, but it stops at the first nonzero entry instead of
// placing all three categories.
std::optional<int> last_nonzero_category(History recent, Family family) {
  for (std::size_t i = recent.size(); i-- > 0;) {
    const int c = cat_of(recent[i], family);
    if (c != 0) return c;
  }
  return std::nullopt;
}

// Bets the two categories that did not come last; with no last category the pair is (1, 2), as
// after a 3.
Pair plague_pair(std::optional<int> last_cat) {
  if (last_cat == 1) return {2, 3};
  if (last_cat == 2) return {1, 3};
  if (last_cat == 3) return {1, 2};
  return {1, 2};
}

Pair rarest_pair(History recent, Family family) {
  return detail::LastSeen(recent, family, recent.size()).rarest();
}

detail::ModeRule spin_rule_of(std::string_view effective_mode) {
  return detail::spin_rule(effective_mode);
}

Pair pair_for_mode(std::string_view effective_mode, History recent, Family family,
                   bool use_recent, const CyclePositions& cycles) {
  return pair_for_mode(detail::spin_rule(effective_mode), recent, family, use_recent, cycles);
}

// When use_recent is false the history is not read, and plague, rarest and ftw all give (1, 2).
// The fixed and cycle rules ignore the flag.
Pair pair_for_mode(const detail::ModeRule& r, History recent, Family family, bool use_recent,
                   const CyclePositions& cycles) {
  using detail::Rule;
  switch (r.rule) {
    case Rule::fixed: return r.fixed_pair;
    case Rule::slut: return detail::cycle_pair(SLUT_SEQ, cycles.slut_idx);
    case Rule::reverse_slut: return detail::cycle_pair(REVERSE_SLUT_SEQ, cycles.rev_slut_idx);
    case Rule::plague:
      return use_recent ? plague_pair(last_nonzero_category(recent, family)) : plague_pair({});
    case Rule::rarest: return use_recent ? rarest_pair(recent, family) : Pair{1, 2};
    case Rule::ftw: break;
  }
  return use_recent ? last_two_winners(recent, family) : Pair{1, 2};
}

// Takes a window already walked, so nothing is rescanned. It needs no use_recent flag: an empty
// window gives (1, 2) under each of the three history rules.
Pair pair_for_mode(const detail::ModeRule& r, const detail::LastSeen& seen,
                   const CyclePositions& cycles) {
  using detail::Rule;
  switch (r.rule) {
    case Rule::fixed: return r.fixed_pair;
    case Rule::slut: return detail::cycle_pair(SLUT_SEQ, cycles.slut_idx);
    case Rule::reverse_slut: return detail::cycle_pair(REVERSE_SLUT_SEQ, cycles.rev_slut_idx);
    case Rule::plague: return plague_pair(seen.last_category());
    case Rule::rarest: return seen.rarest();
    case Rule::ftw: break;
  }
  return seen.ftw_pair();
}

}  // namespace kelvane::analysis
