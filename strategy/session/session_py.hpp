// The live host: one Kelvane_Strategy call's table, reached through the module's attributes.
// Each operation looks its host function up when it is called ("Orvanta", "time", "os",
// "datetime", "Graphory") and hands the host the same values, in the same types, as the session
// holds them; a host's exception (error_already_set) passes through the loop as it is and is
// restored for the interpreter when the call returns.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "money.hpp"
#include "placement/placement_py.hpp"
#include "session/session_host.hpp"

namespace kelvane::session {
namespace py = pybind11;

class LiveHost final : public SessionHost {
 public:
  struct Args {
    placement::TableRef table;
    py::object base_unit, initial_balance, goal, max_loss, to_addr, live_stats;
  };
  explicit LiveHost(Args args) : a_(std::move(args)), plan_(a_.table), combination_(a_.table) {}

  // session_setup_py.cpp
  bool is_french_table() override;
  double now() override;
  MoneyFrame money() override;
  double base_unit() override;
  bool is_light() override;
  void mute() override;
  void speak_message() override;
  std::vector<double> base_units() override;
  bool live_stats() override;
  void graph_open(std::string_view label, Num initial_balance) override;

  // session_loop_py.cpp
  bool can_I_bet() override;
  bool bet_time_closed() override;
  Result result_check(std::int64_t k) override;
  void sleep(Num seconds) override;
  void check_interrupt() override;
  bool wants_log() override { return true; }
  void print_line(std::string_view line) override;
  void record_point(std::int64_t spin, Num balance) override;
  void graph_update(std::string_view label, Num stake) override;
  bool is_ordinary_error(std::exception_ptr error) override;
  std::string error_text(std::exception_ptr error) override;

  // placement_py.cpp, through the table
  bool casino_is_stake_us() override { return placement::casino_is_stake_us(a_.table); }
  Plan& optimize_bet_placement(std::size_t areas, Num total) override {
    plan_.ask(areas, total);
    return plan_;
  }
  ChipCombination& find_best_combination(Num amount) override {
    combination_.ask(amount);
    return combination_;
  }
  void select_chip(Num chip, Num balance, Num initial_balance) override;
  void click(ClickArea kind, std::int64_t area) override { placement::click(a_.table, kind, area); }
  void click_on_black() override { placement::click_on_black(a_.table); }
  void click_at_double(Num initial_balance) override {
    placement::click_at_double(a_.table, initial_balance);
  }
  void click_at_undo() override { placement::click_at_undo(a_.table); }
  bool within_maximum(int position, double stake) override {
    return placement::within_maximum(a_.table, position, stake);
  }

  // session_end_py.cpp
  void save_and_report(std::string_view outcome, std::int64_t seconds, Num initial_balance,
                       Num goal, Num balance) override;
  void graph_run() override;

 private:
  Args a_;
  placement::LivePlan plan_;
  placement::LiveCombination combination_;
  py::object graph_;         // the LiveGraph object when liveStats
  py::list spins_, balances_;  // the series; the same lists go to the graph and the records
};

// The interpreter's truth test of a host answer.
bool truth(py::handle answer);

}  // namespace kelvane::session
