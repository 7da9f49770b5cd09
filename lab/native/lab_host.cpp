// The session loop's operations on the native table.
#include "lab_host.hpp"

#include <stdexcept>
#include <utility>

#include "session/session_play.hpp"

namespace kelvane::lab {

bool LabPlan::has_chip(std::size_t i) {
  step_ = i;
  return table_.get_base_units().at(plan_->bets.at(i)) != Num::of_int(0);
}

void LabPlan::select_chip(Num, Num) {
  table_.click_at_base_unit(table_.get_base_units().at(plan_->bets.at(step_)));
}

void LabCombination::select_chip(Num, Num) { table_.click_at_base_unit(chip()); }

Num LabCombination::chip() { return table_.get_base_units().at((*combination_)[at_].first); }

LabHost::LabHost(LabTable& table, const session::MoneyFrame& money, double base_unit,
                 SessionEnd& end, void (*interrupt)())
    : table_(table), money_(money), base_unit_(base_unit), interrupt_(interrupt), end_(end) {}

session::Result LabHost::result_check(std::int64_t k) {
  session::Result r;
  if (const auto n = table_.result_check(k)) r.value = *n;  // none is not a result: -1
  return r;
}

std::vector<double> LabHost::base_units() { return table_.base_units_as_floats(); }

LabPlan& LabHost::optimize_bet_placement(std::size_t areas, Num total) {
  plan_.emplace(table_, table_.optimize_bet_placement(static_cast<std::int64_t>(areas), total));
  return *plan_;
}

LabCombination& LabHost::find_best_combination(Num amount) {
  combination_.emplace(table_, table_.find_best_combination(amount));
  return *combination_;
}

void LabHost::click(session::ClickArea kind, std::int64_t area) {
  switch (kind) {
    case session::ClickArea::dozen:
      return table_.click_on_twelve(area);
    case session::ClickArea::column:
      return table_.click_on_column(area);
    case session::ClickArea::double_street:
      return table_.click_on_six(area);
  }
}

bool LabHost::within_maximum(int position, double stake) {
  const std::vector<Num>& maxima = table_.max_bets();
  return Num::of_float(stake) <= maxima.at(static_cast<std::size_t>(position));
}

void LabHost::record_point(std::int64_t spin, Num balance) {
  end_.xs.push_back(spin);
  end_.ys.push_back(balance);
}

void LabHost::save_and_report(std::string_view outcome, std::int64_t, Num, Num, Num balance) {
  end_.outcome.assign(outcome);
  end_.balance = balance;
}

bool LabHost::is_ordinary_error(std::exception_ptr error) {
  // The table's own refusals are ordinary errors; the ends of a chunk's session and Ctrl+C not.
  try {
    std::rethrow_exception(error);
  } catch (const SessionCapped&) {
    return false;
  } catch (const RecordingEnded&) {
    return false;
  } catch (const std::exception&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string LabHost::error_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "";
  }
}

void play_lab_session(LabHost& host, const session::SessionOptions& options) {
  session::play_session_on(host, options);
}

}  // namespace kelvane::lab
