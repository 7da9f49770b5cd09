// The live session's console lines, exactly as the operator's console shows them.
#include "session/session_log.hpp"

namespace kelvane::session_log {

namespace {
// Widens every integer argument, including the int fields d1, d2 and cat, to 64 bits, so one
// overload serves the whole file.
std::string num(std::int64_t v) { return std::to_string(v); }
// A std::string rather than a char pointer, so that P + "literal" concatenates; two bare literals
// could not be added.
const std::string P = "[KLV] ";
}  // namespace

// Keeps the order of the span and puts quotes round each name without escaping it. The pairs (ftw,
// 2) and (plague, 0) give {'ftw': 2, 'plague': 0}; an empty span gives {}.
std::string counts_text(std::span<const std::pair<std::string, std::int64_t>> counts) {
  std::string out = "{";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The separator goes before each item but the first, so none trails before the closing brace.
    if (i) out += ", ";
    out += "'" + counts[i].first + "': " + num(counts[i].second);
  }
  return out + "}";
}

std::string params(std::string_view family, std::string_view mode, std::string_view reset,
                   std::string_view wait_n, std::string_view dummy_every,
                   std::string_view dummy_type, std::string_view ultimate_modes) {
  // append() takes a string_view directly, whereas operator+ would need a std::string copy of each
  // value.
  std::string s = P + "Params -> family=";
  s.append(family).append(", mode=").append(mode).append(", reset_after_losses=").append(reset);
  s.append(", wait_n=").append(wait_n).append(", dummy_every=").append(dummy_every);
  s.append(", dummy_type=").append(dummy_type).append(", ultimate_modes=").append(ultimate_modes);
  return s;
}

std::string min_chip(std::string_view v) { return P + "min_chip=" + std::string(v); }

// The 13 is fixed text: nothing here counts or cuts the list, so the caller must keep to that
// limit.
std::string seed_recent(std::string_view recent) {
  return P + "Seed recent (up to 13): " + std::string(recent);
}

std::string ultimate_initial_counts(std::string_view counts) {
  return P + "Ultimate initial wait counts: " + std::string(counts);
}

std::string ultimate_seed_picked(std::string_view chosen) {
  return P + "Ultimate: seed already picked mode='" + std::string(chosen) + "', start betting.";
}

// A count of 2 with wait_n 3 ends in "= 2 (wait_n=3)".
std::string initial_wait_loss_count(std::int64_t count, std::int64_t wait_n) {
  return P + "Initial wait_loss_count from seed = " + num(count) + " (wait_n=" + num(wait_n) + ")";
}

std::string seed_meets_wait_n() {
  return P + "Seed history already meets wait_n -> starting betting immediately (no waiting dummies).";
}

// The views in SpinLine need to live only until this returns, since the line holds its own copy of
// their text.
std::string spin(const SpinLine& s) {
  std::string out = P + "Spin " + num(s.spin) + " | mode=";
  out.append(s.effective_mode).append(" (raw=").append(s.mode).append("), waiting_phase=");
  // Spelled with a capital, as the interpreter prints a bool.
  out += s.waiting_phase ? "True" : "False";
  out += ", pair=(" + num(s.d1) + "," + num(s.d2) + "), wait_loss_count=" + num(s.wait_loss_count);
  out += ", dummy_wait_counter=" + num(s.dummy_wait_counter) + ", balance=";
  out.append(s.balance).append(", step_idx=").append(num(s.step_idx)).append(", stake_each=");
  out.append(s.stake_each);
  return out;
}

// r comes as text, so a result beyond 64 bits can be shown in full, while cat is a plain int.
std::string result(std::int64_t spin, std::string_view r, int cat) {
  return P + "Result spin " + num(spin) + ": r=" + std::string(r) + ", cat=" + num(cat);
}

std::string loss(std::int64_t step_idx, std::int64_t consec_losses) {
  return P + "LOSS: step_idx=" + num(step_idx) + ", consec_losses=" + num(consec_losses);
}

// Prints the values as passed. Progression::restart_after_losses() zeroes both counters, so values
// read after it show as 0.
std::string reset_after_losses(std::int64_t step_idx, std::int64_t consec_losses) {
  return P + "RESET AFTER LOSSES: step_idx=" + num(step_idx) + ", consec_losses=" +
         num(consec_losses);
}

std::string ult_wait_update(std::string_view mode, std::int64_t prev, std::int64_t now) {
  return P + "ULT WAIT UPDATE: mode=" + std::string(mode) + ", prev=" + num(prev) +
         ", new=" + num(now);
}

std::string ultimate_reached(std::string_view chosen) {
  return P + "ULTIMATE: mode '" + std::string(chosen) + "' reached wait_n -> start real betting.";
}

// Unlike ult_wait_update, this line labels its counts prev_wait_loss and new_wait_loss and adds
// the result r.
std::string wait_update(std::string_view mode, std::int64_t prev, std::int64_t now,
                        std::string_view r) {
  return P + "WAIT UPDATE: mode=" + std::string(mode) + ", prev_wait_loss=" + num(prev) +
         ", new_wait_loss=" + num(now) + ", r=" + std::string(r);
}

std::string wait_done() {
  return P + "WAIT DONE: reached wait_n consecutive virtual losses -> start real betting.";
}

std::string win_ultimate_reset(std::string_view counts) {
  return P + "WIN: Ultimate reset; new wait counts = " + std::string(counts);
}

std::string win_immediate_trigger(std::string_view chosen) {
  return P + "Ultimate: history already triggers mode='" + std::string(chosen) +
         "' -> start real betting immediately.";
}

std::string win_recomputed(std::int64_t count, std::string_view mode) {
  return P + "WIN: recomputed wait_loss_count=" + num(count) + " for mode=" + std::string(mode) +
         " from history tail.";
}

}  // namespace kelvane::session_log
