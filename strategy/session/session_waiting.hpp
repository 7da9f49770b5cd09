// The waiting phase of a live session and the ultimate mode's switching: the starting-phase
// decision from the seed history, the waiting update of every waiting spin, and the re-entry
// into waiting after a winning real bet. Plain C++ over the analysis rules; every step returns
// the console lines it produces, in order, for the caller to print.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/analysis.hpp"

namespace kelvane::session {

// The settings that decide how a session waits (fixed after the set-up).
struct WaitSettings {
  std::string mode;                         // canonical session mode
  std::vector<std::string> ultimate_modes;  // canonical, no duplicates, list order
  bool ultimate_enabled = false;
  std::int64_t wait_n = 0;
  analysis::Family family = analysis::Family::dozens;
  // ultimate_modes resolved for the counts, same order (resolve_judges fills it; when it does not
  // match the list, each count resolves its name itself).
  std::vector<analysis::WaitJudge> ultimate_judges;
  // No name twice in ultimate_modes (resolve_judges finds it): each listed mode's count is then
  // the one entry of its name.
  bool distinct_modes = false;
  // Every listed mode's count can be extended by one result (no cycle mode among them:
  // resolve_judges finds it), so a waiting spin need count nothing again.
  bool counts_extend = false;
  // The three fields above are resolve_judges' for ultimate_modes as they are (a state that
  // plays in storage kept from the session before keeps them while its list is the same).
  bool resolved = false;
  // The ultimate case of every step: enabled with at least one listed mode.
  bool ultimate_case() const { return ultimate_enabled && !ultimate_modes.empty(); }
};

// Fills s.ultimate_judges from s.ultimate_modes (once, when the settings are made).
void resolve_judges(WaitSettings& s);

// The waiting bookkeeping that the steps below change.
struct WaitState {
  bool waiting_phase = false;
  std::int64_t wait_loss_count = 0;
  std::vector<std::pair<std::string, std::int64_t>> ultimate_wait_counts;  // list order
  std::optional<std::string> ultimate_active_mode;
  // The size of the history ultimate_wait_counts were counted over (npos: none). The session's
  // history only grows by appending until the cap, so while it is below the cap an equal size
  // means the same history, and the next waiting spin extends the counts by its result.
  std::size_t counts_over = static_cast<std::size_t>(-1);
  // ultimate_wait_counts is exactly the listed modes' entries in list order, as a recount makes
  // it (entry i is mode i's), so no name need be looked up. Whatever else sets the entries
  // leaves it false.
  bool counts_listed = false;
};
// The staying-dummy bookkeeping (dummy_wait_counter, pending_wait_dummy) is the placement's
// WaitDummies: when a waiting update ends the waiting phase its counter goes back to 0, and a
// re-entry after a win clears it and the pending dummy; the caller applies both.

using Lines = std::vector<std::string>;
// Each step below takes make_lines last: when false it returns no lines (and builds none), for a
// host that shows no console.

// The mode that chooses this pass's pair: the ultimate mode's active sub-mode, else the mode.
std::string_view effective_mode(const WaitSettings& s, const WaitState& w);

// Whether the session starts waiting, from the seed history (realigning a cycle when a cycle
// mode starts betting at once). use_recent is the set-up's flag.
Lines decide_starting_phase(const WaitSettings& s, WaitState& w, analysis::CyclePositions& cycles,
                            analysis::History recent, bool use_recent, bool make_lines = true);

// A waiting spin's result r (category cat; r_text its text form) judged against `recent`, the
// history before r. `recent` is handed back unchanged: r is appended only while the ultimate
// counts are recomputed. Between calls `recent` changes only as the session's history does
// (results appended, the oldest dropped at RECENT_CAP). When waiting_phase is false afterwards, betting starts.
// recent_seen, when given, is `recent` already walked (its window the whole of it); its
// positions are all that is read, so r appended to `recent` leaves it valid.
Lines waiting_update(const WaitSettings& s, WaitState& w, analysis::CyclePositions& cycles,
                     std::vector<std::int64_t>& recent, std::int64_t r, std::string_view r_text,
                     int cat, std::string_view effective, bool make_lines = true,
                     const analysis::detail::LastSeen* recent_seen = nullptr);

// After a winning real bet (wait_n > 0): back to waiting, unless the ultimate mode's counts from
// the history (which ends with the win) already trigger a listed mode.
// recent_seen, when given, is the walk of the whole of `recent`.
Lines reenter_after_win(const WaitSettings& s, WaitState& w, analysis::CyclePositions& cycles,
                        analysis::History recent, bool make_lines = true,
                        const analysis::detail::LastSeen* recent_seen = nullptr);

}  // namespace kelvane::session
