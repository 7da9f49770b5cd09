// The session's set-up: from the resolved options to the first pass of the spin loop (a template
// over the host type, as session_state.hpp tells).
#pragma once
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "config/config_text.hpp"
#include "config/mode_labels.hpp"
#include "session/session_log.hpp"
#include "session/session_state.hpp"

namespace kelvane::session {

namespace setup_detail {

// The params line's text of an optional name: the name, or None.
std::string optional_text(const std::optional<std::string>& name);
// The seed as the interpreter prints a list of ints: [1, 2, 3].
std::string list_text(const std::vector<std::string>& items, std::size_t from);

// While the host reports the table as light: mute once, speak twice 7 s apart once, then ask
// again without pause until the answer changes.
template <class Host>
void wait_while_light(BasicSession<Host>& s) {
  bool mute_called = false;
  bool message_told = false;
  while (s.host.is_light()) {
    if (!mute_called) {
      s.host.mute();
      mute_called = true;
    }
    if (!message_told) {
      s.host.speak_message();
      s.host.sleep(Num::of_int(7));
      s.host.speak_message();
      message_told = true;
    }
    s.host.check_interrupt();
  }
}

template <class Host>
void open_live_graph(BasicSession<Host>& s) {
  s.live_stats = s.host.live_stats();
  if (s.live_stats) s.host.graph_open(s.label, s.money.initial_balance);
}

// The smallest positive chip the table offers; float(base_unit) when the list is unusable.
template <class Host>
double smallest_chip(BasicSession<Host>& s) {
  try {
    std::optional<double> smallest;
    for (double v : s.host.base_units())
      if (v > 0 && (!smallest || v < *smallest)) smallest = v;
    if (smallest) return *smallest;
  } catch (...) {
    if (!s.host.is_ordinary_error(std::current_exception())) throw;
  }
  return s.host.base_unit();
}

// One seed read when betting has closed and is open again: the results at `from` down to 1.
template <class Host>
void seed_reads(BasicSession<Host>& s, std::vector<std::string>& shown, std::int64_t from) {
  if (!s.host.bet_time_closed()) return;
  s.host.sleep(Num::of_float(0.2));
  if (!s.host.can_I_bet()) return;
  const bool logging = s.host.wants_log();
  for (std::int64_t k = from; k >= 1; --k) {
    const Result r = s.host.result_check(k);
    s.recent.push_back(r.value);
    if (logging) shown.push_back(result_text(r));
  }
}

template <class Host>
void read_seed(BasicSession<Host>& s) {
  std::vector<std::string> shown;  // the same results as text, for the seed line
  if (s.use_recent) {
    seed_reads(s, shown, SEED_LEN);
    seed_reads(s, shown, 1);  // r_last
  }
  std::size_t shown_from = 0;
  if (s.recent.size() > static_cast<std::size_t>(SEED_LEN)) {
    const auto drop = static_cast<std::ptrdiff_t>(s.recent.size()) - SEED_LEN;
    s.recent.erase(s.recent.begin(), s.recent.begin() + drop);
    shown_from = static_cast<std::size_t>(drop);
  }
  log_line(s.host, [&] { return session_log::seed_recent(list_text(shown, shown_from)); });
}

}  // namespace setup_detail

// The set-up: options line, money, light-table wait, graph, smallest chip, seed, starting phase.
template <class Host>
void set_up(BasicSession<Host>& s) {
  using namespace setup_detail;
  const SessionOptions& o = s.opt;
  log_line(s.host, [&] {
    return session_log::params(o.family, o.mode, std::to_string(o.reset_after_losses),
                               std::to_string(o.wait_n), std::to_string(o.dummy_every),
                               optional_text(o.dummy_type), names_text(o.ultimate_modes));
  });
  s.family = analysis::family_from(o.family);
  s.ws.mode = o.mode;
  s.ws.ultimate_enabled = o.ultimate_enabled;
  s.ws.wait_n = o.wait_n;
  s.ws.family = s.family;
  // (a list resolved by the session before, in storage kept from it, is not resolved again)
  if (!s.ws.resolved || s.ws.ultimate_modes != o.ultimate_modes) {
    s.ws.resolved = false;
    s.ws.ultimate_modes = o.ultimate_modes;
    resolve_judges(s.ws);
  }
  s.french_table = s.host.is_french_table();

  s.start_time = s.host.now();
  s.label.assign("Kelvane (").append(o.family).append(")");  // in the label's own storage

  // Money, rounded as the interpreter rounds it.
  s.money = s.host.money();
  s.limits = MoneyLimits(s.money);
  s.balance = s.money.initial_balance;

  wait_while_light(s);
  open_live_graph(s);

  const double min_chip = smallest_chip(s);
  log_line(s.host, [&] { return session_log::min_chip(text_of(min_chip)); });

  s.use_recent = uses_recent(s.ws.mode, s.ws.wait_n);
  if (s.use_recent) s.recent.reserve(RECENT_CAP + 1);  // a session without history allocates none
  read_seed(s);
  s.recent_pos.reset(s.recent, s.family);

  print_lines(s.host, decide_starting_phase(s.ws, s.wait, s.cycles, s.recent, s.use_recent,
                                            s.host.wants_log()));

  s.dummies.dummy_every = o.dummy_every;
  s.dummies.dummy_type = o.dummy_type;
  s.dummies.min_chip = min_chip;
}

}  // namespace kelvane::session
