// The lab's lean table in plain C++ (kelvane_lab/table.py's LabTable, call for call): chips in
// whole cents on the areas, real payouts at every spin, the true balance with its peak and
// drawdown, the largest stakes, the planner's plans remembered per amount, the results the table
// shows, and each session's wheel from a stream of its own or a recording played in order.
#pragma once
#include <array>
#include <cstring>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "money.hpp"
#include "planner.hpp"
#include "py_random.hpp"

namespace kelvane::lab {

// Money in whole cents, as the lab counts it: round(float(x) * 100), ties to even.
std::int64_t cents(Num x);
std::int64_t cents(double x);

// A session ran past the lab's spin cap (a configuration that never stops).
struct SessionCapped : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The recording ran out in the middle of a session: that session is not a whole one.
struct RecordingEnded : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// An undo with nothing on the layout to take back (the table's ordinary error).
struct NothingToUndo : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The default table: the stand-in host's chips and maxima (max_bets order).
std::vector<Num> default_chips();
std::vector<Num> default_maxima();

// Results shown on the display before a session (random wheel) or before a recording's first.
inline constexpr int SHOWN_AT_START = 13;
// Results kept on the display (a session reads at most 13).
inline constexpr int HISTORY_KEEP = 64;
static_assert((HISTORY_KEEP & (HISTORY_KEEP - 1)) == 0, "the display's ring wraps by a mask");

struct TableSetup {
  std::vector<Num> chips = default_chips();
  std::vector<Num> maxima = default_maxima();  // seven: straight up ... even chance
  std::int64_t max_spins = 1'000'000;
  std::optional<std::vector<std::uint8_t>> recording;  // results 0-36 to replay, in order
};

// What one session did on the table, in cents.
struct TableFigures {
  std::int64_t balance = 0, peak = 0, drawdown = 0;
  std::int64_t max_area = 0;   // largest stake on one area
  std::int64_t max_total = 0;  // largest total on the layout at one spin
  std::int64_t spins = 0;
  std::int64_t refused = 0;    // clicks refused (closed, balance, maximum)
  std::int64_t staked = 0;     // everything that stayed on the layout at the spins
  // The maxima asked for and no spin since: the session stops before a bet only after its
  // loss-limit test has passed, so this tells which limit stopped it.
  bool asked_maxima = false;
};

// The last two answers of a lookup by key (a session's waiting spins and its bets alternate
// between two amounts and two chips). `Same` tells whether two keys are the same key.
template <class Key, class Value, class Same>
class RecentAnswers {
 public:
  const Value* find(const Key& key) const {
    for (const Entry& e : entries_)
      if (e.value != nullptr && Same{}(e.key, key)) return e.value;
    return nullptr;
  }
  // The older of the two gives way.
  void remember(const Key& key, const Value* value) {
    entries_[next_] = {key, value};
    next_ ^= 1;
  }

 private:
  struct Entry {
    Key key{};
    const Value* value = nullptr;
  };
  std::array<Entry, 2> entries_{};
  std::size_t next_ = 0;
};

class LabTable {
 public:
  // The areas' numbers: a dozen's own, a column's COLUMN + its own, a double street's SIX + its
  // first street's, black BLACK_AREA.
  static constexpr int COLUMN = 10, SIX = 20, BLACK_AREA = 40;

  explicit LabTable(TableSetup setup = {});
  // Moved, not copied: the last answers point into the planner's maps.
  LabTable(LabTable&&) = default;
  LabTable& operator=(LabTable&&) = default;

  // A new session at `balance`; with a random wheel, `stream` gives the session its own shown
  // results and spins.
  void start_session(Num balance, std::optional<std::uint64_t> stream = std::nullopt);
  // Seeds the wheels of the coming sessions' streams at once (the first WHEELS_AHEAD of them),
  // which start_session then takes in order; a stream not prepared is seeded when it starts.
  static constexpr std::size_t WHEELS_AHEAD = 16;
  void prepare_streams(std::span<const std::uint64_t> streams);

  // The betting window: opening clears what the last spin left; closing spins the wheel.
  // (The calls a pass makes are defined below the class, for the session loop compiled for the
  // lab's host to inline.)
  bool can_I_bet();
  bool bet_time_closed();
  // The k-th latest result shown; none when the display holds fewer than k.
  std::optional<std::int64_t> result_check(std::int64_t k) const {
    if (k < 1 || k > history_size_) return std::nullopt;
    return history_[static_cast<std::size_t>(history_at_ - k + HISTORY_KEEP) & (HISTORY_KEEP - 1)];
  }

  // The planner's answers, remembered per amount.
  const Plan& optimize_bet_placement(std::int64_t areas, Num total);
  const Combination& find_best_combination(Num amount);

  // Chips and clicks. A click the table refuses leaves the layout as it was and is counted.
  void click_at_base_unit(Num chip);       // std::invalid_argument for a chip the table lacks
  void click_on_twelve(std::int64_t dozen);
  void click_on_column(std::int64_t column);
  void click_on_six(std::int64_t ds);
  void click_on_black();
  void click_at_double();
  void click_at_undo();                    // NothingToUndo when the layout is empty

  bool is_light() const { return false; }
  const std::vector<Num>& get_base_units() const { return chips_; }
  // The chips as floats, in order (what a session reads at its set-up).
  const std::vector<double>& base_units_as_floats() const { return chip_floats_; }
  const std::vector<Num>& max_bets() {
    figures_.asked_maxima = true;
    return maxima_;
  }

  const TableFigures& figures() const { return figures_; }
  // Results of the recording drawn so far.
  std::int64_t played() const { return played_; }
  bool replaying() const { return recording_.has_value(); }

 private:
  static constexpr int AREAS = 41;  // dozens 1-3, columns 11-13, double streets 21-31, black 40
  std::int64_t draw();
  void spin();
  void place(int area);
  void clear_layout();
  // The slow paths of the calls below: an amount or a chip not asked last, an area not on the
  // layout, an undo with nothing to take back.
  const Plan& plan_for(std::int64_t areas, Num total);
  const Combination& combination_for(Num amount);
  void select_chip_by_search(Num chip);
  [[noreturn]] static void no_such_area(const char* what);
  [[noreturn]] static void nothing_to_undo();

  std::vector<Num> chips_, maxima_;
  std::vector<std::int64_t> chip_cents_;
  std::vector<double> chip_floats_;
  ChipUnits units_;
  std::array<std::int64_t, AREAS> area_max_{};  // 0 where there is no such area
  std::int64_t max_spins_;
  std::optional<std::vector<std::uint8_t>> recording_;
  std::int64_t played_ = 0;
  // The wheels prepared ahead, then one for a stream that was not; wheel_ is the session's.
  std::vector<PyRandom> wheels_ = std::vector<PyRandom>(WHEELS_AHEAD + 1);
  std::array<std::uint64_t, WHEELS_AHEAD> wheel_streams_{};
  std::size_t prepared_ = 0, next_prepared_ = 0, wheel_ = WHEELS_AHEAD;

  std::array<std::int64_t, HISTORY_KEEP> history_{};  // a ring: the latest at history_at_ - 1
  int history_at_ = 0, history_size_ = 0;

  std::map<std::pair<std::int64_t, std::int64_t>, Plan> plans_;
  std::map<std::int64_t, Combination> combinations_;
  // The last answers, asked again at once for the same amount (a real bet asks for its plan
  // twice, and a session's stakes repeat); a map's entries stay where they are.
  using PlanAsk = std::pair<std::int64_t, Num>;  // (areas, total)
  struct SamePlanAsk {
    bool operator()(const PlanAsk& a, const PlanAsk& b) const {
      return a.first == b.first && a.second == b.second;
    }
  };
  struct SameAmount {
    bool operator()(Num a, Num b) const { return a == b; }
  };
  struct SameBits {
    bool operator()(Num a, Num b) const;
  };
  RecentAnswers<PlanAsk, Plan, SamePlanAsk> recent_plans_;
  RecentAnswers<Num, Combination, SameAmount> recent_combinations_;

  TableFigures figures_;
  std::array<std::int64_t, AREAS> bets_{};
  std::array<bool, AREAS> on_layout_{};
  std::array<int, AREAS> placed_{};  // the areas on the layout, in the order first placed
  int placed_count_ = 0;
  std::optional<std::int64_t> chip_;
  // The last chips asked, bit for bit, and their values in cents.
  RecentAnswers<Num, std::int64_t, SameBits> recent_chips_;
  bool is_open_ = true;
};

// The same number: an int the same int, a float the same bits.
inline bool same_bits(Num a, Num b) {
  if (a.is_int() != b.is_int()) return false;
  if (a.is_int()) return a.as_int() == b.as_int();
  const double x = a.as_float(), y = b.as_float();
  return std::memcmp(&x, &y, sizeof x) == 0;
}

inline bool LabTable::SameBits::operator()(Num a, Num b) const { return same_bits(a, b); }

inline bool LabTable::can_I_bet() {
  is_open_ = true;  // the last spin cleared the layout, so a round starts from nothing
  return true;
}

inline bool LabTable::bet_time_closed() {
  if (is_open_) spin();
  return true;
}

inline const Plan& LabTable::optimize_bet_placement(std::int64_t areas, Num total) {
  if (const Plan* known = recent_plans_.find({areas, total})) return *known;
  return plan_for(areas, total);
}

inline const Combination& LabTable::find_best_combination(Num amount) {
  if (const Combination* known = recent_combinations_.find(amount)) return *known;
  return combination_for(amount);
}

inline void LabTable::click_at_base_unit(Num chip) {
  // A session asks for the same few chips again and again: one of the last asked, bit for bit,
  // is the chip found for it then.
  if (const std::int64_t* known = recent_chips_.find(chip)) {
    chip_ = *known;
    return;
  }
  select_chip_by_search(chip);
}

inline void LabTable::place(int area) {
  if (!is_open_ || !chip_ || *chip_ > figures_.balance) {
    ++figures_.refused;
    return;
  }
  const std::int64_t placed = bets_[area] + *chip_;
  if (placed > area_max_[area]) {
    ++figures_.refused;
    return;
  }
  if (!on_layout_[area]) {
    on_layout_[area] = true;
    placed_[placed_count_++] = area;
  }
  bets_[area] = placed;
  figures_.balance -= *chip_;
}

inline void LabTable::clear_layout() {
  for (int k = 0; k < placed_count_; ++k) {
    bets_[placed_[k]] = 0;
    on_layout_[placed_[k]] = false;
  }
  placed_count_ = 0;
}

inline void LabTable::click_on_twelve(std::int64_t dozen) {
  if (dozen < 1 || dozen > 3) no_such_area("dozen");
  place(static_cast<int>(dozen));
}

inline void LabTable::click_on_column(std::int64_t column) {
  if (column < 1 || column > 3) no_such_area("column");
  place(COLUMN + static_cast<int>(column));
}

inline void LabTable::click_on_six(std::int64_t ds) {
  // the double streets 1, 3, ..., 11
  if (ds < 1 || ds > 11 || ds % 2 == 0) no_such_area("double street");
  place(SIX + static_cast<int>(ds));
}

inline void LabTable::click_on_black() { place(BLACK_AREA); }

inline void LabTable::click_at_undo() {
  std::int64_t removed = 0;
  for (int k = 0; k < placed_count_; ++k) removed += bets_[placed_[k]];
  if (removed <= 0) nothing_to_undo();
  clear_layout();
  figures_.balance += removed;
}

}  // namespace kelvane::lab
