// Waiting-phase virtual losses: judging one result against the pair a mode would have bet, and
// counting the losses in a row that end a history.
#include <algorithm>
#include <string>

#include "analysis/analysis.hpp"
#include "analysis/analysis_rules.hpp"

namespace kelvane::analysis {

namespace {
using detail::LastSeen;
using detail::ModeRule;
using detail::Rule;

bool is_loss(Pair p, int cat) { return cat != p.d1 && cat != p.d2; }

// The pair a history rule (ftw, plague, rarest) bets after the window `seen` describes.
Pair history_pair(Rule rule, const LastSeen& seen) {
  if (rule == Rule::ftw) return seen.ftw_pair();
  if (rule == Rule::plague) return plague_pair(seen.last_category());
  return seen.rarest();
}

// The pair of a rule that needs no history: a fixed pair, or the cycle at position end mod 3.
Pair plain_pair(const ModeRule& rule, std::size_t end) {
  if (rule.rule == Rule::slut) return SLUT_SEQ[end % 3];
  if (rule.rule == Rule::reverse_slut) return REVERSE_SLUT_SEQ[end % 3];
  return rule.fixed_pair;
}

bool uses_history(const ModeRule& rule) {
  return rule.rule == Rule::ftw || rule.rule == Rule::plague || rule.rule == Rule::rarest;
}

// ASCII lower case. For the names compared here this equals the interpreter's str.lower(): the
// only non-ASCII letters that lower to ASCII are the Kelvin sign (to "k", in none of the names)
// and capital I with dot (to "i" plus a combining dot, which can never be followed by "c").
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool virtual_loss_for_mode(std::string_view m, History history_before, int cat, Family family) {
  const ModeRule rule = detail::judge_rule(m);
  const Pair p = uses_history(rule)
                     ? history_pair(rule.rule, LastSeen(history_before, family, history_before.size()))
                     : plain_pair(rule, history_before.size());
  return is_loss(p, cat);
}

WaitJudge wait_judge_of(std::string_view mode_name) {
  const std::string mode_low = lower_ascii(mode_name);
  WaitJudge judge;
  if (mode_low == "slut") judge.cycle = &SLUT_SEQ;
  if (mode_low == "reverse_slut") judge.cycle = &REVERSE_SLUT_SEQ;
  judge.skips_zeros = mode_low.starts_with("static");
  judge.rule = detail::judge_rule(mode_name);
  return judge;
}

std::int64_t compute_initial_wait_count(History history, std::string_view mode_name,
                                        std::int64_t wait_n_val, Family family) {
  if (wait_n_val <= 0) return 0;
  return compute_initial_wait_count(history, wait_judge_of(mode_name), wait_n_val, family);
}

std::int64_t compute_initial_wait_count(History history, const WaitJudge& judge,
                                        std::int64_t wait_n_val, Family family,
                                        const LastSeen* walked) {
  if (wait_n_val <= 0) return 0;

  if (judge.cycle != nullptr) {
    if (history.empty()) return 0;
    const auto& seq = *judge.cycle;
    const auto tail_len = static_cast<std::size_t>(
        std::min<std::int64_t>(wait_n_val, static_cast<std::int64_t>(history.size())));
    const History tail = history.last(tail_len);
    std::int64_t count = 0;
    for (std::size_t i = 0; i < tail_len; ++i) {
      const int c = cat_of(tail[i], family);
      if (c == 0 || is_loss(seq[i % 3], c)) {
        ++count;
      } else {
        count = 0;
      }
      if (count >= wait_n_val) break;
    }
    return count;
  }

  // Every other mode: judge each entry, newest first, against the pair its mode would have bet
  // after the entries older than it; a virtual win ends the run.
  const bool is_static_mode = judge.skips_zeros;
  const ModeRule& rule = judge.rule;
  std::optional<LastSeen> seen;
  if (uses_history(rule)) {
    if (walked != nullptr && walked->end() == history.size())
      seen.emplace(history, family, walked->positions());
    else
      seen.emplace(history, family, history.size());
  }

  std::int64_t count = 0;
  for (std::size_t i = history.size(); i-- > 0 && count < wait_n_val;) {
    if (seen) seen->drop_last();  // now the window history[0, i)
    const int c = cat_of(history[i], family);
    if (c == 0) {
      if (!is_static_mode) ++count;
      continue;
    }
    const Pair p = seen ? history_pair(rule.rule, *seen) : plain_pair(rule, i);
    if (!is_loss(p, c)) break;
    ++count;
  }
  return count;
}

namespace {
// extend_wait_count's rule, `seen` giving the walked history before the new result when needed.
template <typename Seen>
std::optional<std::int64_t> extend_count(std::int64_t prev, std::size_t before_size, int cat,
                                         const WaitJudge& judge, std::int64_t wait_n_val,
                                         Seen&& seen) {
  if (judge.cycle != nullptr) return std::nullopt;
  if (wait_n_val <= 0) return 0;
  if (cat == 0 && judge.skips_zeros) return prev;  // passed over, the run unchanged
  bool loss = cat == 0;
  if (!loss) {
    const ModeRule& rule = judge.rule;
    const Pair p = uses_history(rule) ? history_pair(rule.rule, seen()) : plain_pair(rule, before_size);
    loss = is_loss(p, cat);
  }
  if (!loss) return 0;
  return std::min(prev + 1, wait_n_val);
}
}  // namespace

std::optional<std::int64_t> extend_wait_count(std::int64_t prev, History history_before, int cat,
                                              const WaitJudge& judge, std::int64_t wait_n_val,
                                              Family family) {
  return extend_count(prev, history_before.size(), cat, judge, wait_n_val, [&] {
    return LastSeen(history_before, family, history_before.size());
  });
}

}  // namespace kelvane::analysis
