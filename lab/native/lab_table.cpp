// The lean table's rules, as kelvane_lab/table.py plays them.
#include "lab_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kelvane::lab {

namespace {

constexpr int COLUMN = LabTable::COLUMN, SIX = LabTable::SIX, BLACK_AREA = LabTable::BLACK_AREA;
constexpr std::array<int, 6> SIX_DS{1, 3, 5, 7, 9, 11};
constexpr std::array<int, 18> BLACK{2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35};

// What one cent on `area` returns (stake included) when `n` comes up.
constexpr std::int64_t payout(int area, std::int64_t n) {
  if (n < 1 || n > 36) return 0;
  if (area <= 3) return (n - 1) / 12 + 1 == area ? 3 : 0;
  if (area < SIX) return (n - 1) % 3 + 1 == area - COLUMN ? 3 : 0;
  if (area < BLACK_AREA) return (n - 1) / 6 * 2 + 1 == area - SIX ? 6 : 0;
  for (int b : BLACK)
    if (b == n) return 2;
  return 0;
}

struct PayoutTable {
  std::array<std::array<std::uint8_t, 37>, 41> factor{};
  constexpr PayoutTable() {
    for (int area = 0; area < 41; ++area)
      for (int n = 0; n < 37; ++n) factor[area][n] = static_cast<std::uint8_t>(payout(area, n));
  }
};
constexpr PayoutTable PAYOUT;

// Positions in max_bets(): double street 4, dozen or column 5, even chance 6.
constexpr int DOUBLE_STREET_MAX = 4, DOZEN_OR_COLUMN_MAX = 5, EVEN_CHANCE_MAX = 6;

}  // namespace

std::int64_t cents(double x) {
  const double scaled = x * 100.0;
  if (std::isnan(scaled)) throw std::invalid_argument("cannot convert float NaN to integer");
  if (!(std::fabs(scaled) < 9.2e18)) throw std::overflow_error("money beyond the lab's range");
  return static_cast<std::int64_t>(std::nearbyint(scaled));
}

std::int64_t cents(Num x) { return cents(x.as_float()); }

std::vector<Num> default_chips() {
  return {Num::of_float(0.1), Num::of_float(0.5), Num::of_int(1), Num::of_int(2),
          Num::of_int(5),     Num::of_int(10),    Num::of_int(25), Num::of_int(100)};
}

std::vector<Num> default_maxima() {
  std::vector<Num> maxima;
  for (std::int64_t m : {100, 200, 300, 400, 600, 1500, 2000}) maxima.push_back(Num::of_int(m));
  return maxima;
}

LabTable::LabTable(TableSetup setup)
    : chips_(std::move(setup.chips)),
      maxima_(std::move(setup.maxima)),
      max_spins_(setup.max_spins),
      recording_(std::move(setup.recording)) {
  if (maxima_.size() < 7) throw std::invalid_argument("the table needs seven maxima");
  for (const Num& chip : chips_) {
    chip_cents_.push_back(cents(chip));
    chip_floats_.push_back(chip.as_float());
  }
  units_ = chip_units(chip_cents_);
  for (int dozen = 1; dozen <= 3; ++dozen) {
    area_max_[dozen] = cents(maxima_[DOZEN_OR_COLUMN_MAX]);
    area_max_[COLUMN + dozen] = cents(maxima_[DOZEN_OR_COLUMN_MAX]);
  }
  for (int ds : SIX_DS) area_max_[SIX + ds] = cents(maxima_[DOUBLE_STREET_MAX]);
  area_max_[BLACK_AREA] = cents(maxima_[EVEN_CHANCE_MAX]);
  if (recording_) {
    const auto shown = std::min<std::size_t>(recording_->size(), SHOWN_AT_START);
    for (std::size_t i = 0; i < shown; ++i) {
      history_[history_at_] = (*recording_)[i];
      history_at_ = (history_at_ + 1) % HISTORY_KEEP;
      history_size_ = std::min(history_size_ + 1, HISTORY_KEEP);
    }
    played_ = static_cast<std::int64_t>(shown);
  }
  start_session(Num::of_int(0));
}

std::int64_t LabTable::draw() {
  if (!recording_) return static_cast<std::int64_t>(wheels_[wheel_].random() * 37);
  if (played_ >= static_cast<std::int64_t>(recording_->size()))
    throw RecordingEnded("the recording ends after " + std::to_string(recording_->size()) +
                         " results");
  return (*recording_)[played_++];
}

void LabTable::start_session(Num balance, std::optional<std::uint64_t> stream) {
  if (stream) {
    if (next_prepared_ < prepared_ && wheel_streams_[next_prepared_] == *stream) {
      wheel_ = next_prepared_++;
    } else {
      wheel_ = WHEELS_AHEAD;
      wheels_[wheel_].seed_with(*stream);
    }
    history_at_ = history_size_ = 0;
    for (int i = 0; i < SHOWN_AT_START; ++i) history_[history_at_++] = draw();
    history_size_ = SHOWN_AT_START;
  }
  figures_ = TableFigures{};
  figures_.balance = figures_.peak = cents(balance);
  clear_layout();
  chip_.reset();
  is_open_ = true;
}

void LabTable::prepare_streams(std::span<const std::uint64_t> streams) {
  prepared_ = std::min(streams.size(), WHEELS_AHEAD);
  next_prepared_ = 0;
  std::copy_n(streams.begin(), prepared_, wheel_streams_.begin());
  PyRandom::seed_each(std::span<PyRandom>(wheels_.data(), prepared_), streams.first(prepared_));
}

void LabTable::spin() {
  TableFigures& f = figures_;
  if (f.spins >= max_spins_)
    throw SessionCapped("no end after " + std::to_string(max_spins_) + " spins");
  const std::int64_t n = draw();
  is_open_ = false;
  f.asked_maxima = false;
  if (placed_count_ > 0) {
    std::int64_t staked = 0, returned = 0;
    for (int k = 0; k < placed_count_; ++k) {
      const int area = placed_[k];
      const std::int64_t c = bets_[area];
      staked += c;
      returned += c * PAYOUT.factor[area][n];
      if (c > f.max_area) f.max_area = c;
    }
    clear_layout();
    if (staked > f.max_total) f.max_total = staked;
    f.staked += staked;
    f.balance += returned;
    if (f.balance > f.peak)
      f.peak = f.balance;
    else if (f.peak - f.balance > f.drawdown)
      f.drawdown = f.peak - f.balance;
  }
  history_[history_at_] = n;
  history_at_ = (history_at_ + 1) & (HISTORY_KEEP - 1);
  if (history_size_ < HISTORY_KEEP) ++history_size_;
  f.spins += 1;
}

const Plan& LabTable::plan_for(std::int64_t areas, Num total) {
  const std::pair<std::int64_t, std::int64_t> key{areas, cents(total)};
  auto found = plans_.find(key);
  if (found == plans_.end())
    found = plans_.emplace(key, lab::optimize_bet_placement(areas, key.second, units_)).first;
  recent_plans_.remember({areas, total}, &found->second);
  return found->second;
}

const Combination& LabTable::combination_for(Num amount) {
  const std::int64_t key = cents(amount);
  auto found = combinations_.find(key);
  if (found == combinations_.end())
    found = combinations_.emplace(key, lab::find_best_combination(key, units_)).first;
  recent_combinations_.remember(amount, &found->second);
  return found->second;
}

void LabTable::select_chip_by_search(Num chip) {
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    if (chips_[i] == chip) {
      chip_ = chip_cents_[i];
      recent_chips_.remember(chip, &chip_cents_[i]);
      return;
    }
  }
  throw std::invalid_argument("no chip of value " + text_of(chip) + " on this table");
}

void LabTable::no_such_area(const char* what) {
  throw std::invalid_argument(std::string("no such ") + what + " on the layout");
}

void LabTable::nothing_to_undo() { throw NothingToUndo("UNDO: nothing to take back"); }

void LabTable::click_at_double() {
  std::int64_t extra = 0;
  bool over = false;
  for (int k = 0; k < placed_count_; ++k) {
    const int area = placed_[k];
    extra += bets_[area];
    if (2 * bets_[area] > area_max_[area]) over = true;
  }
  if (!is_open_ || extra > figures_.balance || over) {
    ++figures_.refused;
    return;
  }
  for (int k = 0; k < placed_count_; ++k) bets_[placed_[k]] *= 2;
  figures_.balance -= extra;
}

}  // namespace kelvane::lab
