// One chunk of a lab run on the native table (kelvane_lab/chunks.py's play_chunk): its sessions
// one after the other, each from the initial balance, and the figures of each as columns.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lab_table.hpp"
#include "money.hpp"

namespace kelvane::lab {

// What a session hands over at its end: its outcome ("Won", "Lost", "Table Limit", "Tied"), the
// balance it booked, and its balance series (spins read, balance at each).
struct SessionEnd {
  std::string outcome;
  Num balance;
  std::vector<std::int64_t> xs;
  std::vector<Num> ys;
};

// Plays one whole session on the table, as the strategy's loop does, into `end` (given empty,
// its buffers kept from session to session); SessionCapped and RecordingEnded pass through.
using PlaySession = std::function<void(LabTable& table, SessionEnd& end)>;

struct ChunkSettings {
  Num initial_balance = Num::of_int(100);
  std::int64_t seed = 0;       // the run's seed (random wheel)
  std::string stream;          // the sessions' family: empty for the run's own
  std::int64_t first = 0;      // the chunk's first session
  std::int64_t count = 0;      // how many sessions (a replay: as many as the recording holds)
  std::int64_t sample_paths = 0;  // balance series kept, of the chunk's first sessions
};

// Ending codes are places in ENDINGS, limit codes in LIMITS (as kelvane_lab.sessions has them).
inline constexpr const char* ENDINGS[] = {"Won", "Lost", "Table Limit", "Tied"};
inline constexpr const char* LIMITS[] = {"", "loss limit", "table maximum"};

struct SessionPath {
  std::vector<std::int64_t> xs;
  std::vector<Num> ys;
};

struct ChunkResult {
  // One entry a finished session, money in cents.
  std::vector<std::int64_t> index, result, final_balance, staked, spins, largest_stake, drawdown;
  std::vector<std::int8_t> ending, limit;
  std::vector<SessionPath> paths;
  std::int64_t max_total = 0, capped = 0, mismatches = 0, refused = 0, used_spins = 0;
};

// Plays the chunk's sessions on `table` (a recording's table: until it runs out, the session it
// ends in left out). `between` is called before each session (a place to let Ctrl+C through).
ChunkResult play_chunk(LabTable& table, const ChunkSettings& settings, const PlaySession& play,
                       const std::function<void()>& between = {});

}  // namespace kelvane::lab
