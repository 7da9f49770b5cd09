// A table in a test: the session loop's host with a scripted wheel, every call recorded in order
// (console lines as "print <line>"), and one call made to fail on demand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "session/session_host.hpp"

namespace kelvane::session::testing {

// An error the loop's traps may go on after (the interpreter's Exception).
struct OrdinaryError : std::runtime_error { using std::runtime_error::runtime_error; };
// One they must let through (KeyboardInterrupt, or the fake's own end of the wheel).
struct Interrupt : std::runtime_error { using std::runtime_error::runtime_error; };

// The answer "Old way" to every plan, so the chips come from the combination.
class OldWayPlan final : public Plan {
 public:
  bool is_old_way() override { return true; }
  // Zero steps and no chips agree with the old-way answer, and with no state to reset one instance
  // can serve every request.
  std::size_t steps() override { return 0; }
  bool has_chip(std::size_t) override { return false; }
  void select_chip(Num, Num) override {}
  std::int64_t presses(std::size_t) override { return 0; }
};

// A test fills in the script, runs the loop on this host, then reads the record and the saved
// result. Recorded methods pass through call(), which is also where the scripted failure is
// thrown. Methods that skip it, such as sleep, check_interrupt and record_point, leave no entry
// and cannot be named in fail_at.
class FakeHost final : public SessionHost {
 public:
  FakeHost() = default;
  // Copying is barred because combination_ holds a pointer to its own host; a copy's chips would
  // be recorded in the original.
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // ---- the script
  MoneyFrame frame{Num::of_int(100), Num::of_int(5), Num::of_int(50)};
  double unit = 1.0;
  std::vector<double> chips{1.0, 5.0};
  double dozen_maximum = 100.0;
  std::vector<std::int64_t> shown;   // the table's display, oldest first (the seed)
  std::deque<std::int64_t> wheel;    // the results to come; an empty wheel interrupts
  bool logging = true;
  // Compared with the whole entry, arguments included, as in "result_check 1". Whenever this is
  // set, `failure` must hold an exception, since rethrowing a null pointer is undefined.
  std::string fail_at;               // the call (as recorded) that throws `failure`
  std::exception_ptr failure;

  // ---- what happened
  std::vector<std::string> calls;
  // Set only by save_and_report, so both results keep their defaults if the run ends before it.
  std::string outcome;
  Num final_balance;

  bool is_french_table() override { call("is_french_table"); return false; }
  // The clock stands still, so any time measured with it is zero.
  double now() override { call("now"); return 0.0; }
  MoneyFrame money() override { call("money"); return frame; }
  double base_unit() override { call("base_unit"); return unit; }
  bool is_light() override { call("is_light"); return false; }
  void mute() override { call("mute"); }
  void speak_message() override { call("speak_message"); }
  bool can_I_bet() override {
    call("can_I_bet");
    open_ = true;
    return true;
  }
  // The first query after betting opens spins the wheel; further queries answer true without
  // drawing again. With shown {7} and wheel {5, 30}, two queries leave {7, 5} and {30}.
  bool bet_time_closed() override {
    call("bet_time_closed");
    if (open_) {
      // Thrown while open_ is still true, so asking again throws again. Interrupt is not an
      // ordinary error, which is what ends a loop that would otherwise go on.
      if (wheel.empty()) throw Interrupt("the wheel is empty");
      shown.push_back(wheel.front());
      wheel.pop_front();
      open_ = false;
    }
    return true;
  }
  Result result_check(std::int64_t k) override {
    call("result_check " + std::to_string(k));
    const auto n = static_cast<std::int64_t>(shown.size());
    // k counts back from the newest result and must be at least 1: with shown {7, 5}, 1 gives 5, 2
    // gives 7 and 3 gives -1.
    return {k <= n ? shown[static_cast<std::size_t>(n - k)] : -1, {}};
  }
  void sleep(Num) override {}
  void check_interrupt() override {}
  // The entry differs from the method's name, so fail_at and expected call lists need
  // "get_base_units".
  std::vector<double> base_units() override { call("get_base_units"); return chips; }
  bool casino_is_stake_us() override { return false; }
  Plan& optimize_bet_placement(std::size_t areas, Num total) override {
    call("optimize_bet_placement " + std::to_string(areas) + " " + text_of(total));
    return plan_;
  }
  ChipCombination& find_best_combination(Num amount) override {
    call("find_best_combination " + text_of(amount));
    // The whole amount becomes a single chip pressed once, whether or not `chips` has that value.
    combination_.items = {{amount, 1}};
    // The same object is handed out each time, so it is rewound here, and a reference from an
    // earlier call sees the new items.
    combination_.at = -1;
    return combination_;
  }
  void select_chip(Num chip, Num, Num) override { call("select_chip " + text_of(chip)); }
  void click(ClickArea kind, std::int64_t area) override {
    // Indexed by the enum's numeric value, so the names must follow the order of ClickArea's
    // enumerators.
    static const char* const names[] = {"click_on_twelve ", "click_on_column ", "click_on_six "};
    call(names[static_cast<int>(kind)] + std::to_string(area));
  }
  void click_on_black() override { call("click_on_black"); }
  void click_at_double(Num) override { call("click_at_double"); }
  void click_at_undo() override { call("click_at_undo"); }
  bool within_maximum(int position, double stake) override {
    call("max_bets " + std::to_string(position));
    // One limit serves every position, and a stake equal to it is still allowed.
    return stake <= dozen_maximum;
  }
  bool wants_log() override { return logging; }
  void print_line(std::string_view line) override { call("print " + std::string(line)); }
  bool live_stats() override { return false; }
  void graph_open(std::string_view, Num) override { call("graph_open"); }
  void record_point(std::int64_t, Num) override {}
  void graph_update(std::string_view, Num) override { call("graph_update"); }
  void graph_run() override { call("graph_run"); }
  void save_and_report(std::string_view o, std::int64_t, Num, Num, Num balance) override {
    // Recorded first, so a failure scripted for this call leaves outcome and final_balance unset.
    call("save_and_report");
    outcome = o;
    final_balance = balance;
  }
  bool is_ordinary_error(std::exception_ptr error) override {
    try {
      // Rethrowing is how the type is recovered from the pointer. Interrupt and OrdinaryError
      // share a base, so only the exact class tells them apart.
      std::rethrow_exception(error);
    } catch (const OrdinaryError&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  std::string error_text(std::exception_ptr error) override {
    try {
      // An exception not derived from std::exception passes straight out of here.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // The recorded calls that are not console lines.
  std::vector<std::string> host_calls() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (!c.starts_with("print ")) out.push_back(c);
    return out;
  }
  std::size_t count(std::string_view prefix) const {
    std::size_t n = 0;
    // Matching by prefix lets "click_on_six" count the clicks on every area.
    for (const auto& c : calls) n += c.starts_with(prefix);
    return n;
  }

 private:
  class Combination final : public ChipCombination {
   public:
    explicit Combination(FakeHost* h) : host(h) {}
    std::vector<std::pair<Num, std::int64_t>> items;
    std::ptrdiff_t at = -1;
    FakeHost* host;
    // Starts at -1, so the first call moves to item 0; chip() and count() are valid only after
    // this has returned true.
    bool next() override { return ++at < static_cast<std::ptrdiff_t>(items.size()); }
    void select_chip(Num balance, Num initial) override {
      // Goes through the host, so the selection is recorded like a direct one.
      host->select_chip(chip(), balance, initial);
    }
    std::int64_t count() override { return items[static_cast<std::size_t>(at)].second; }
    Num chip() override { return items[static_cast<std::size_t>(at)].first; }
  };

  void call(std::string name) {
    // Stored before the check, so a failing call is still the last entry in the record.
    calls.push_back(std::move(name));
    if (!fail_at.empty() && calls.back() == fail_at) {
      // Cleared before throwing, so the failure happens once and a retry of the same call
      // succeeds.
      fail_at.clear();
      std::rethrow_exception(failure);
    }
  }

  // Betting starts open, so bet_time_closed draws a result even without a can_I_bet before it.
  bool open_ = true;
  OldWayPlan plan_;
  Combination combination_{this};
};

}  // namespace kelvane::session::testing
