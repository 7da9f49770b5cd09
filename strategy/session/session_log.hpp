// The live session's console lines, all in one place so they can be read against what the
// host's operator sees. Every value arrives already in its text form (text_of, bool_text, ...),
// so these are plain concatenations; each returns one line without its newline.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::session_log {

// {'ftw': 2, 'plague': 0}: the per-mode counts as the interpreter prints a dict.
std::string counts_text(std::span<const std::pair<std::string, std::int64_t>> counts);

// ---- set-up
std::string params(std::string_view family, std::string_view mode, std::string_view reset,
                   std::string_view wait_n, std::string_view dummy_every,
                   std::string_view dummy_type, std::string_view ultimate_modes);
std::string min_chip(std::string_view min_chip);
std::string seed_recent(std::string_view recent);
std::string ultimate_initial_counts(std::string_view counts);
std::string ultimate_seed_picked(std::string_view chosen);
std::string initial_wait_loss_count(std::int64_t count, std::int64_t wait_n);
std::string seed_meets_wait_n();

// ---- spin loop
struct SpinLine {
  std::int64_t spin;
  std::string_view effective_mode, mode;
  bool waiting_phase;
  int d1, d2;
  std::int64_t wait_loss_count, dummy_wait_counter;
  std::string_view balance;
  std::int64_t step_idx;
  std::string_view stake_each;
};
std::string spin(const SpinLine& s);
std::string result(std::int64_t spin, std::string_view r, int cat);
std::string loss(std::int64_t step_idx, std::int64_t consec_losses);
std::string reset_after_losses(std::int64_t step_idx, std::int64_t consec_losses);

// ---- waiting phase and ultimate switching
std::string ult_wait_update(std::string_view mode, std::int64_t prev, std::int64_t now);
std::string ultimate_reached(std::string_view chosen);
std::string wait_update(std::string_view mode, std::int64_t prev, std::int64_t now,
                        std::string_view r);
std::string wait_done();
std::string win_ultimate_reset(std::string_view counts);
std::string win_immediate_trigger(std::string_view chosen);
std::string win_recomputed(std::int64_t count, std::string_view mode);

}  // namespace kelvane::session_log
