// The session's spin loop: one pass per spin until a stop condition (a template over the host
// type, as session_state.hpp tells).
#pragma once
#include <optional>
#include <string>

#include "session/session_log.hpp"
#include "session/session_state.hpp"

namespace kelvane::session {

namespace spin_detail {

// Books the pass's result: history, real-bet settlement, waiting bookkeeping, cycles.
// recent_seen: the pass's walk of the history before this result, or nullptr; rule: effective's.
template <class Host>
void process_result(BasicSession<Host>& s, const std::string& effective,
                    const analysis::detail::ModeRule& rule, analysis::Pair pair,
                    double stake_each, bool placed_bet,
                    const analysis::detail::LastSeen* recent_seen) {
  Host& host = s.host;
  const bool logging = host.wants_log();
  s.spin += 1;
  const Result r = host.result_check(1);
  const int cat = analysis::cat_of(r.value, s.family);
  const std::string r_text = logging ? result_text(r) : std::string();
  if (logging) host.print_line(session_log::result(s.spin - 1, r_text, cat));

  s.dummies.settle_step(host, r.value, s.french_table, s.balance);

  if (s.ws.wait_n > 0 && s.wait.waiting_phase) {
    print_lines(host, waiting_update(s.ws, s.wait, s.cycles, s.recent, r.value, r_text, cat,
                                     effective, logging, recent_seen));
    if (!s.wait.waiting_phase) s.dummies.dummy_wait_counter = 0;  // betting starts
  }

  if (s.use_recent) {
    s.recent.push_back(r.value);
    s.recent_pos.appended(r.value, s.recent.size());
    if (s.recent.size() > RECENT_CAP) {
      const std::size_t dropped = s.recent.size() - RECENT_CAP;
      s.recent.erase(s.recent.begin(), s.recent.begin() + static_cast<std::ptrdiff_t>(dropped));
      s.recent_pos.dropped_oldest(dropped);
    }
  }

  if (placed_bet) {
    if (cat == pair.d1 || cat == pair.d2) {
      s.balance = round2(s.balance + Num::of_float(win_return_for(stake_each)));
      s.prog.win();
      if (s.ws.wait_n > 0) {
        s.dummies.reset();
        const analysis::detail::LastSeen walked = s.recent_pos.seen(s.recent);
        print_lines(host, reenter_after_win(s.ws, s.wait, s.cycles, s.recent, logging, &walked));
      }
    } else {
      s.prog.loss();
      log_line(host, [&] { return session_log::loss(s.prog.step_idx, s.prog.consec_losses); });
      if (s.prog.restart_after_losses(s.opt.reset_after_losses))
        log_line(host, [&] {
          return session_log::reset_after_losses(s.prog.step_idx, s.prog.consec_losses);
        });
    }
  }

  analysis::advance_cycles(s.cycles, rule);
}

// One pass; false when a stop condition ends the loop.
template <class Host>
bool one_pass(BasicSession<Host>& s) {
  Host& host = s.host;
  // The pass's effective mode (effective_mode's) and its pair rule: the session's own mode, fixed
  // for the session, or a copy of the ultimate mode's active one, as the pass's own steps may
  // switch it and the pass goes on with the one it began with. Each rule is read once, the active
  // mode's again only when that changes.
  const bool active = s.ws.ultimate_enabled && s.wait.ultimate_active_mode.has_value();
  if (active) {
    if (s.active_mode != *s.wait.ultimate_active_mode) {
      s.active_mode = *s.wait.ultimate_active_mode;
      s.active_rule = analysis::spin_rule_of(*s.active_mode);
    }
  } else if (!s.mode_rule) {
    s.mode_rule = analysis::spin_rule_of(s.ws.mode);
  }
  const std::string& effective = active ? *s.active_mode : s.ws.mode;
  const analysis::detail::ModeRule& rule = active ? s.active_rule : *s.mode_rule;
  // The history's walk for the pair's rule and a waiting spin's counts, when either reads it
  // (kept as the history grows, so nothing is walked).
  using analysis::detail::Rule;
  std::optional<analysis::detail::LastSeen> seen;
  if (s.use_recent && (rule.rule == Rule::ftw || rule.rule == Rule::rarest ||
                       (s.wait.waiting_phase && s.ws.ultimate_case())))
    seen.emplace(s.recent_pos.seen(s.recent));
  const analysis::Pair pair =
      seen ? analysis::pair_for_mode(rule, *seen, s.cycles)
           : analysis::pair_for_mode(rule, s.recent, s.family, s.use_recent, s.cycles);
  if (s.prog.step_idx != s.stake_step) {  // the stakes of a step, made when the step changes
    s.stake_each = stake_each_for(s.base_unit, s.prog.step_idx);
    s.total_bet = total_bet_for(s.stake_each);
    s.stake_step = s.prog.step_idx;
  }
  const double stake_each = s.stake_each, total_bet = s.total_bet;

  if (!s.wait.waiting_phase && total_bet > 0) {
    if (s.limits.bet_could_pass_loss_limit(s.balance, total_bet)) return false;
    if (s.limits.goal_reached(s.balance)) return false;
    constexpr int dozen_or_column = placement::max_position("dozen_or_column");
    static_assert(dozen_or_column >= 0);
    if (!placement::table_limit_ok(host, dozen_or_column, stake_each)) return false;
  }

  bool placed_bet = false;
  if (host.can_I_bet()) {
    host.record_point(s.spin - 1, s.balance);
    // The graph's stake while waiting is the int 0.
    if (s.live_stats)
      host.graph_update(s.label, s.wait.waiting_phase ? Num::of_int(0) : Num::of_float(total_bet));
    log_line(host, [&] {
      return session_log::spin({s.spin, effective, s.ws.mode, s.wait.waiting_phase, pair.d1,
                                pair.d2, s.wait.wait_loss_count, s.dummies.dummy_wait_counter,
                                text_of(s.balance), s.prog.step_idx, text_of(stake_each)});
    });
    if (!s.wait.waiting_phase) {
      placement::place_real_bet(host, s.opt.family, pair.d1, pair.d2, Num::of_float(total_bet),
                                s.balance, s.money.initial_balance);
      s.balance = round2(s.balance - Num::of_float(total_bet));
      placed_bet = true;
      s.dummies.dummy_wait_counter = 0;
    } else {
      s.dummies.place_step(host, s.balance, s.money.initial_balance);
    }
  }

  if (host.bet_time_closed()) {
    host.sleep(Num::of_float(0.2));
    if (host.can_I_bet()) process_result(s, effective, rule, pair, stake_each, placed_bet,
                                          seen ? &*seen : nullptr);
  }

  return !s.limits.stop_after_pass(s.balance);
}

}  // namespace spin_detail

// Passes until a stop condition (or an escaping error).
template <class Host>
void run_spin_loop(BasicSession<Host>& s) {
  s.base_unit = s.host.base_unit();
  // A host written in C++ may never enter the interpreter's loop: let Ctrl+C through.
  while (spin_detail::one_pass(s)) s.host.check_interrupt();
}

}  // namespace kelvane::session
