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

// The three fixed pairs under their static names and their labels.
std::optional<Pair> static_pair(std::string_view mode);
// The per-spin table: unknown names take the ftw rule.
ModeRule spin_rule(std::string_view mode);
// The virtual-loss table: unknown names take the fixed pair (1, 2).
ModeRule judge_rule(std::string_view mode);

// The cycle element at any position (taken in floor form mod 3, so never out of range).
Pair cycle_pair(const std::array<Pair, 3>& seq, std::int64_t position);

}  // namespace kelvane::analysis::detail
