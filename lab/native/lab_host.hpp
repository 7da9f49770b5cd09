// The native table as the session loop's host: every SessionHost operation answered by the
// LabTable, with no interpreter in between. The lab plays with liveStats false and nobody reads
// the console, so the graph, the console and the records are no-ops but for what the chunk's
// figures need (the balance series and the session's outcome and balance).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lab_chunk.hpp"
#include "lab_table.hpp"
#include "session/session_host.hpp"
#include "session/session_options.hpp"

namespace kelvane::session {
class SessionBuffers;
}

namespace kelvane::lab {

// Thrown by the interrupt check when the user asked to stop (Ctrl+C): never an ordinary error,
// so no error trap of the loop keeps going after it.
struct Interrupted {};

// The plan a table's answer names, read step by step.
class LabPlan final : public session::Plan {
 public:
  LabPlan(LabTable& table, const lab::Plan& plan) : table_(table), plan_(&plan) {}
  bool is_old_way() override { return plan_->old_way; }
  std::size_t steps() override { return plan_->bets.size(); }
  bool has_chip(std::size_t i) override {
    step_ = i;
    return table_.get_base_units().at(plan_->bets.at(i)) != Num::of_int(0);
  }
  void select_chip(Num, Num) override {
    table_.click_at_base_unit(table_.get_base_units().at(plan_->bets.at(step_)));
  }
  std::int64_t presses(std::size_t i) override { return plan_->doubles.at(i); }

 private:
  LabTable& table_;
  const lab::Plan* plan_;
  std::size_t step_ = 0;
};

// A chip combination, item by item.
class LabCombination final : public session::ChipCombination {
 public:
  LabCombination(LabTable& table, const Combination& combination)
      : table_(table), combination_(&combination) {}
  bool next() override { return ++at_ < combination_->size(); }
  void select_chip(Num, Num) override { table_.click_at_base_unit(chip()); }
  std::int64_t count() override { return (*combination_)[at_].second; }
  Num chip() override { return table_.get_base_units().at((*combination_)[at_].first); }

 private:
  LabTable& table_;
  const Combination* combination_;
  std::size_t at_ = static_cast<std::size_t>(-1);
};

class LabHost final : public session::SessionHost {
 public:
  // money: the session's initial balance, goal and loss limit, already round(x, 2);
  // base_unit: float(base_unit). What the session hands over at its end (the series, its outcome
  // and balance) goes to `end`, which the caller gives empty. `interrupt` throws Interrupted when
  // the user asked to stop.
  LabHost(LabTable& table, const session::MoneyFrame& money, double base_unit, SessionEnd& end,
          void (*interrupt)() = nullptr);

  bool is_french_table() override { return false; }
  double now() override { return clock_; }
  session::MoneyFrame money() override { return money_; }
  double base_unit() override { return base_unit_; }

  bool is_light() override { return table_.is_light(); }
  void mute() override {}
  void speak_message() override {}
  bool can_I_bet() override { return table_.can_I_bet(); }
  bool bet_time_closed() override { return table_.bet_time_closed(); }
  session::Result result_check(std::int64_t k) override {
    session::Result r;
    if (const auto n = table_.result_check(k)) r.value = *n;  // none is not a result: -1
    return r;
  }
  void sleep(Num seconds) override { clock_ += seconds.as_float(); }
  // Every INTERRUPT_EVERY-th pass (the chunk checks before each session too): a check enters
  // the interpreter, which costs more than a waiting pass on this table.
  static constexpr unsigned INTERRUPT_EVERY = 64;
  void check_interrupt() override {
    if (interrupt_ && ++passes_ % INTERRUPT_EVERY == 0) interrupt_();
  }

  std::vector<double> base_units() override;
  bool casino_is_stake_us() override { return false; }
  // (their own final classes, so the loop compiled for this host calls them directly)
  LabPlan& optimize_bet_placement(std::size_t areas, Num total) override {
    return plan_.emplace(table_, table_.optimize_bet_placement(static_cast<std::int64_t>(areas), total));
  }
  LabCombination& find_best_combination(Num amount) override {
    return combination_.emplace(table_, table_.find_best_combination(amount));
  }
  void select_chip(Num chip, Num, Num) override { table_.click_at_base_unit(chip); }
  void click(session::ClickArea kind, std::int64_t area) override {
    switch (kind) {
      case session::ClickArea::dozen:
        return table_.click_on_twelve(area);
      case session::ClickArea::column:
        return table_.click_on_column(area);
      case session::ClickArea::double_street:
        return table_.click_on_six(area);
    }
  }
  void click_on_black() override { table_.click_on_black(); }
  void click_at_double(Num) override { table_.click_at_double(); }
  void click_at_undo() override { table_.click_at_undo(); }
  bool within_maximum(int position, double stake) override {
    const std::vector<Num>& maxima = table_.max_bets();
    return Num::of_float(stake) <= maxima.at(static_cast<std::size_t>(position));
  }

  bool wants_log() override { return false; }
  void print_line(std::string_view) override {}

  bool live_stats() override { return false; }
  void graph_open(std::string_view, Num) override {}
  void record_point(std::int64_t spin, Num balance) override {
    end_.xs.push_back(spin);
    end_.ys.push_back(balance);
  }
  void graph_update(std::string_view, Num) override {}
  void graph_run() override {}

  void save_and_report(std::string_view outcome, std::int64_t seconds, Num initial_balance,
                       Num goal, Num balance) override;

  bool is_ordinary_error(std::exception_ptr error) override;
  std::string error_text(std::exception_ptr error) override;

 private:
  LabTable& table_;
  session::MoneyFrame money_;
  double base_unit_;
  void (*interrupt_)();
  double clock_ = 1'700'000'000.0;
  unsigned passes_ = 0;
  SessionEnd& end_;
  std::optional<LabPlan> plan_;
  std::optional<LabCombination> combination_;
};

// Plays one session on the host: the strategy's session loop compiled for LabHost, every call
// into the table direct.
void play_lab_session(LabHost& host, const session::SessionOptions& options);
// The same in `kept`'s storage (kept from session to session of a chunk).
void play_lab_session(LabHost& host, const session::SessionOptions& options,
                      session::SessionBuffers& kept);

}  // namespace kelvane::lab
