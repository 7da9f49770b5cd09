// Internal to the analysis files: the pair rules expressed over where each category was last
// seen, so that the per-spin choice and the virtual-loss count share one implementation and the
// count can walk a long history once instead of rescanning it for every judged entry.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/analysis.hpp"

namespace kelvane::analysis::detail {

// Index of the most recent entry of each category 1-3 within history[0, end), −1 when absent.
class LastSeen {
 public:
  // Walks back from end − 1 until all three categories are found (or the history is used up).
  LastSeen(History history, Family family, std::size_t end);

  std::size_t end() const { return end_; }
  std::int64_t pos(int cat) const { return pos_[cat]; }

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

// The three fixed pairs under their static names and their labels.
std::optional<Pair> static_pair(std::string_view mode);
// The per-spin table: unknown names take the ftw rule.
ModeRule spin_rule(std::string_view mode);
// The virtual-loss table: unknown names take the fixed pair (1, 2).
ModeRule judge_rule(std::string_view mode);

// The cycle element at any position (taken in floor form mod 3, so never out of range).
Pair cycle_pair(const std::array<Pair, 3>& seq, std::int64_t position);

}  // namespace kelvane::analysis::detail
