// The waiting phase and the ultimate mode's switching.
#include "session/session_waiting.hpp"

#include <algorithm>
#include <cctype>

#include "session/session_log.hpp"
#include "session/session_state.hpp"

namespace kelvane::session {

namespace a = kelvane::analysis;

namespace {

// The count of listed mode i over `history` (`walked`, when given, its walk).
std::int64_t listed_count(const WaitSettings& s, std::size_t i, a::History history,
                          const a::detail::LastSeen* walked = nullptr) {
  if (s.ultimate_judges.size() == s.ultimate_modes.size())
    return a::compute_initial_wait_count(history, s.ultimate_judges[i], s.wait_n, s.family, walked);
  return a::compute_initial_wait_count(history, s.ultimate_modes[i], s.wait_n, s.family);
}

// Recomputes every listed mode's count from `history`, in list order.
void recount(const WaitSettings& s, WaitState& w, a::History history,
             const a::detail::LastSeen* walked = nullptr) {
  const std::size_t n = s.ultimate_modes.size();
  // Entries already the listed modes' in list order (the last recount's) keep their names and
  // take the new counts in place; a count over resolved judges cannot fail half way.
  if (s.ultimate_judges.size() == n && w.ultimate_wait_counts.size() == n &&
      std::equal(s.ultimate_modes.begin(), s.ultimate_modes.end(), w.ultimate_wait_counts.begin(),
                 [](const std::string& m, const auto& e) { return e.first == m; })) {
    for (std::size_t i = 0; i < n; ++i)
      w.ultimate_wait_counts[i].second = listed_count(s, i, history, walked);
    w.counts_over = history.size();
    w.counts_listed = true;
    return;
  }
  w.ultimate_wait_counts.clear();
  w.counts_listed = false;
  for (std::size_t i = 0; i < s.ultimate_modes.size(); ++i)
    w.ultimate_wait_counts.emplace_back(s.ultimate_modes[i], listed_count(s, i, history, walked));
  w.counts_over = history.size();
  w.counts_listed = true;
}

// Entry i is listed mode i's, and the only one of its name.
bool entries_listed(const WaitSettings& s, const WaitState& w) {
  return w.counts_listed && s.distinct_modes &&
         w.ultimate_wait_counts.size() == s.ultimate_modes.size();
}

// The count of listed mode i over `before` followed by a result of category cat, from `prev`
// (its count over `before`); nullopt when it must be counted again.
// `before` is walked once (into `walked`), by the first mode that needs it, for all of them,
// unless `seen` is already its walk.
std::optional<std::int64_t> extended_count(const WaitSettings& s, std::size_t i, std::int64_t prev,
                                           a::History before, const a::detail::LastSeen*& seen,
                                           std::optional<a::detail::LastSeen>& walked, int cat) {
  if (s.ultimate_judges.size() != s.ultimate_modes.size()) return std::nullopt;
  if (seen == nullptr) seen = &walked.emplace(before, s.family, before.size());
  return a::extend_wait_count(prev, *seen, cat, s.ultimate_judges[i], s.wait_n);
}

// The first listed mode whose count has reached wait_n (list order breaks ties).
std::optional<std::string> first_ready(const WaitSettings& s, const WaitState& w) {
  // A mode's count is one of the entries' (or 0): with no entry at wait_n (> 0) none is ready,
  // which most waiting spins find without matching a name.
  if (s.wait_n > 0 && std::none_of(w.ultimate_wait_counts.begin(), w.ultimate_wait_counts.end(),
                                   [&](const auto& e) { return e.second >= s.wait_n; }))
    return std::nullopt;
  if (entries_listed(s, w)) {
    for (std::size_t i = 0; i < s.ultimate_modes.size(); ++i)
      if (w.ultimate_wait_counts[i].second >= s.wait_n) return s.ultimate_modes[i];
    return std::nullopt;
  }
  for (const auto& m : s.ultimate_modes) {
    std::int64_t count = 0;
    for (const auto& [name, c] : w.ultimate_wait_counts)
      if (name == m) count = c;
    if (count >= s.wait_n) return m;
  }
  return std::nullopt;
}

void realign(Lines& out, a::CyclePositions& cycles, std::string_view mode, std::int64_t wait_n,
             a::RealignOccasion occasion, bool make_lines) {
  auto line = a::realign_cycle(cycles, mode, wait_n, occasion);
  if (line && make_lines) out.push_back(std::move(*line));
}

bool starts_with_static(std::string_view m) {
  std::string low(m);
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low.starts_with("static");
}

// A waiting spin of the ultimate mode whose entries are the listed modes' (entries_listed),
// counted over `before` (the history before this result, `seen` its walk or nullptr), every one
// extendable: each count extended in place, and the first at wait_n chosen. The general path in
// waiting_update comes to the same lines and state by lookups and fall-backs this case never needs.
Lines extend_listed(const WaitSettings& s, WaitState& w, a::CyclePositions& cycles,
                    a::History before, int cat, const a::detail::LastSeen* seen, bool make_lines) {
  Lines out;
  std::optional<a::detail::LastSeen> walked;
  const std::size_t n = s.ultimate_modes.size();
  std::size_t ready = n;  // the first listed mode at wait_n
  try {
    for (std::size_t i = 0; i < n; ++i) {
      std::int64_t& count = w.ultimate_wait_counts[i].second;
      const std::int64_t prev = count;
      // (resolved judges, none of a cycle: every count extends)
      if (seen == nullptr) seen = &walked.emplace(before, s.family, before.size());
      count = a::extend_wait_count(prev, *seen, cat, s.ultimate_judges[i], s.wait_n).value();
      if (ready == n && count >= s.wait_n) ready = i;
      if (make_lines) out.push_back(session_log::ult_wait_update(s.ultimate_modes[i], prev, count));
    }
  } catch (...) {
    w.counts_over = static_cast<std::size_t>(-1);
    throw;
  }
  w.counts_over = before.size() + 1;
  if (ready < n) {
    const std::string& chosen = s.ultimate_modes[ready];
    w.ultimate_active_mode = chosen;
    w.waiting_phase = false;
    w.wait_loss_count = 0;
    realign(out, cycles, chosen, s.wait_n, a::RealignOccasion::ultimate_reaches_wait_n, make_lines);
    if (make_lines) out.push_back(session_log::ultimate_reached(chosen));
  }
  return out;
}

}  // namespace

void resolve_judges(WaitSettings& s) {
  s.resolved = false;
  s.ultimate_judges.clear();
  for (const auto& m : s.ultimate_modes) s.ultimate_judges.push_back(a::wait_judge_of(m));
  s.distinct_modes = true;
  s.counts_extend = std::all_of(s.ultimate_judges.begin(), s.ultimate_judges.end(),
                                [](const a::WaitJudge& j) { return j.cycle == nullptr; });
  for (std::size_t i = 0; i < s.ultimate_modes.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (s.ultimate_modes[j] == s.ultimate_modes[i]) s.distinct_modes = false;
  s.resolved = true;
}

std::string_view effective_mode(const WaitSettings& s, const WaitState& w) {
  if (s.ultimate_enabled && w.ultimate_active_mode) return *w.ultimate_active_mode;
  return s.mode;
}

Lines decide_starting_phase(const WaitSettings& s, WaitState& w, a::CyclePositions& cycles,
                            a::History recent, bool use_recent, bool make_lines) {
  Lines out;
  w.waiting_phase = s.wait_n > 0;
  w.wait_loss_count = 0;
  w.ultimate_wait_counts.clear();
  w.counts_over = static_cast<std::size_t>(-1);
  w.counts_listed = false;
  if (s.ultimate_enabled && s.wait_n > 0 && !s.ultimate_modes.empty()) {
    recount(s, w, recent);
    if (make_lines)
      out.push_back(session_log::ultimate_initial_counts(session_log::counts_text(w.ultimate_wait_counts)));
    if (auto chosen = first_ready(s, w)) {
      w.ultimate_active_mode = *chosen;
      w.waiting_phase = false;
      w.wait_loss_count = 0;
      realign(out, cycles, *chosen, s.wait_n, a::RealignOccasion::initial_seed, make_lines);
      if (make_lines) out.push_back(session_log::ultimate_seed_picked(*chosen));
    }
  } else if (w.waiting_phase && s.wait_n > 0 && use_recent) {
    w.wait_loss_count = a::compute_initial_wait_count(recent, s.mode, s.wait_n, s.family);
    if (make_lines)
      out.push_back(session_log::initial_wait_loss_count(w.wait_loss_count, s.wait_n));
    if (w.wait_loss_count >= s.wait_n) {
      w.waiting_phase = false;
      w.wait_loss_count = 0;
      realign(out, cycles, s.mode, s.wait_n, a::RealignOccasion::seed_non_ultimate, make_lines);
      if (make_lines) out.push_back(session_log::seed_meets_wait_n());
    }
  }
  return out;
}

Lines waiting_update(const WaitSettings& s, WaitState& w, a::CyclePositions& cycles,
                     std::vector<std::int64_t>& recent, std::int64_t r, std::string_view r_text,
                     int cat, std::string_view effective, bool make_lines,
                     const a::detail::LastSeen* recent_seen) {
  Lines out;
  if (s.ultimate_case()) {
    // The counts are judged over the history with this result; r is taken off again after.
    // Counted over this very history before (below the cap, an equal size says so), each count
    // is extended by r; otherwise counted again.
    const bool extend = w.counts_over == recent.size() && recent.size() < RECENT_CAP;
    const std::size_t before_size = recent.size();
    // the history before r, walked once
    const a::detail::LastSeen* seen_before =
        recent_seen != nullptr && recent_seen->end() == before_size ? recent_seen : nullptr;
    if (extend && s.counts_extend && entries_listed(s, w) &&
        s.ultimate_judges.size() == s.ultimate_modes.size())
      return extend_listed(s, w, cycles, a::History(recent), cat, seen_before, make_lines);
    std::optional<a::detail::LastSeen> walked;
    const bool listed = entries_listed(s, w);
    bool appended = false;  // r, for a count made again
    try {
      for (std::size_t i = 0; i < s.ultimate_modes.size(); ++i) {
        const std::string& m = s.ultimate_modes[i];
        auto it = listed ? w.ultimate_wait_counts.begin() + static_cast<std::ptrdiff_t>(i)
                         : std::find_if(w.ultimate_wait_counts.begin(), w.ultimate_wait_counts.end(),
                                        [&](const auto& e) { return e.first == m; });
        const std::int64_t prev = it == w.ultimate_wait_counts.end() ? 0 : it->second;
        std::optional<std::int64_t> extended;
        // (its own entry, in list order: a repeated name would find an entry already updated)
        if (extend && it - w.ultimate_wait_counts.begin() == static_cast<std::ptrdiff_t>(i))
          extended = extended_count(s, i, prev, a::History(recent).first(before_size),
                                    seen_before, walked, cat);
        if (!extended && !appended) {
          recent.push_back(r);
          appended = true;
        }
        const std::int64_t now = extended ? *extended : listed_count(s, i, recent);
        if (it == w.ultimate_wait_counts.end()) {
          w.ultimate_wait_counts.emplace_back(m, now);
          w.counts_listed = false;
        } else {
          it->second = now;
        }
        if (make_lines) out.push_back(session_log::ult_wait_update(m, prev, now));
      }
    } catch (...) {
      if (appended) recent.pop_back();
      w.counts_over = static_cast<std::size_t>(-1);
      throw;
    }
    w.counts_over = before_size + 1;
    if (appended) recent.pop_back();
    if (auto chosen = first_ready(s, w)) {
      w.ultimate_active_mode = *chosen;
      w.waiting_phase = false;
      w.wait_loss_count = 0;
      realign(out, cycles, *chosen, s.wait_n, a::RealignOccasion::ultimate_reaches_wait_n,
              make_lines);
      if (make_lines) out.push_back(session_log::ultimate_reached(*chosen));
    }
    return out;
  }

  const std::string mode_for_loss(effective);
  const bool is_static_mode = starts_with_static(mode_for_loss) || mode_for_loss == "static12" ||
                              mode_for_loss == "static13" || mode_for_loss == "static23";
  const std::int64_t prev_count = w.wait_loss_count;
  if (cat == 0 && is_static_mode) {
    // a zero does not count for a fixed pair
  } else if (cat == 0 || a::virtual_loss_for_mode(mode_for_loss, recent, cat, s.family)) {
    w.wait_loss_count += 1;
  } else {
    w.wait_loss_count = 0;
  }
  if (make_lines)
    out.push_back(session_log::wait_update(effective, prev_count, w.wait_loss_count, r_text));
  if (w.wait_loss_count >= s.wait_n) {
    w.waiting_phase = false;
    realign(out, cycles, s.mode, s.wait_n, a::RealignOccasion::non_ultimate_reaches_wait_n,
            make_lines);
    w.wait_loss_count = 0;
    if (make_lines) out.push_back(session_log::wait_done());
  }
  return out;
}

Lines reenter_after_win(const WaitSettings& s, WaitState& w, a::CyclePositions& cycles,
                        a::History recent, bool make_lines,
                        const a::detail::LastSeen* recent_seen) {
  Lines out;
  w.waiting_phase = true;
  if (s.ultimate_case()) {
    w.ultimate_active_mode.reset();
    recount(s, w, recent, recent_seen);
    if (make_lines)
      out.push_back(session_log::win_ultimate_reset(session_log::counts_text(w.ultimate_wait_counts)));
    if (auto chosen = first_ready(s, w)) {
      w.ultimate_active_mode = *chosen;
      w.waiting_phase = false;
      realign(out, cycles, *chosen, s.wait_n, a::RealignOccasion::win_immediate_trigger,
              make_lines);
      if (make_lines) out.push_back(session_log::win_immediate_trigger(*chosen));
    }
    w.wait_loss_count = 0;
    return out;
  }
  w.wait_loss_count = a::compute_initial_wait_count(recent, s.mode, s.wait_n, s.family);
  if (make_lines) out.push_back(session_log::win_recomputed(w.wait_loss_count, s.mode));
  return out;
}

}  // namespace kelvane::session
