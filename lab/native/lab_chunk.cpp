// A chunk's bookkeeping: the figures each session leaves on the table and in its records.
#include "lab_chunk.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>

#include "session_stream.hpp"

namespace kelvane::lab {

namespace {

std::int8_t ending_code(std::string_view outcome) {
  for (std::int8_t k = 0; k < 4; ++k)
    if (outcome == ENDINGS[k]) return k;
  throw std::invalid_argument("unknown ending " + std::string(outcome));
}

// round(balance * 100), as the chunk reads the record's final balance.
std::int64_t final_cents(Num balance) {
  if (balance.is_int()) return (balance * Num::of_int(100)).as_int();
  return cents(balance.as_float());
}

}  // namespace

ChunkResult play_chunk(LabTable& table, const ChunkSettings& settings, const PlaySession& play,
                       const std::function<void()>& between) {
  ChunkResult out;
  const bool replay = table.replaying();
  const std::int64_t initial = cents(settings.initial_balance);
  const std::int64_t sample_paths = std::max<std::int64_t>(0, settings.sample_paths);
  const std::int64_t end_number = settings.first + settings.count;
  std::array<std::uint64_t, LabTable::WHEELS_AHEAD> streams{};
  std::size_t stream_at = streams.size();
  std::string stream_text;  // the streams' hashed text, made in one buffer
  SessionEnd end;
  for (std::int64_t number = settings.first; number < end_number; ++number) {
    if (between) between();
    if (replay) {
      table.start_session(settings.initial_balance);
    } else {
      if (stream_at == streams.size()) {  // the next few sessions' wheels, seeded together
        const auto ahead = static_cast<std::size_t>(
            std::min<std::int64_t>(end_number - number, static_cast<std::int64_t>(streams.size())));
        for (std::size_t k = 0; k < ahead; ++k)
          streams[k] = session_stream(settings.seed, number + static_cast<std::int64_t>(k),
                                      settings.stream, stream_text);
        table.prepare_streams(std::span<const std::uint64_t>(streams.data(), ahead));
        stream_at = 0;
      }
      table.start_session(settings.initial_balance, streams[stream_at++]);
    }
    end.outcome.clear();
    end.xs.clear();
    end.ys.clear();
    try {
      play(table, end);
    } catch (const SessionCapped&) {
      out.capped += 1;
      out.used_spins = table.played();
      continue;
    } catch (const RecordingEnded&) {
      break;
    }
    out.used_spins = table.played();
    const TableFigures& f = table.figures();
    const std::int8_t ending = ending_code(end.outcome);
    std::int8_t limit = 0;
    if (ending == 2 || ending == 3) limit = f.asked_maxima ? 2 : 1;
    const std::int64_t final_balance = final_cents(end.balance);
    out.index.push_back(number);
    out.ending.push_back(ending);
    out.limit.push_back(limit);
    out.result.push_back(final_balance - initial);
    out.final_balance.push_back(final_balance);
    out.staked.push_back(f.staked);
    out.spins.push_back(end.xs.empty() ? 0 : end.xs.back());
    out.largest_stake.push_back(f.max_area);
    out.drawdown.push_back(f.drawdown);
    if (f.max_total > out.max_total) out.max_total = f.max_total;
    if (final_balance != f.balance) out.mismatches += 1;
    out.refused += f.refused;
    if (static_cast<std::int64_t>(out.paths.size()) < sample_paths)
      out.paths.push_back({end.xs, end.ys});
  }
  if (!replay) out.used_spins = 0;
  return out;
}

}  // namespace kelvane::lab
