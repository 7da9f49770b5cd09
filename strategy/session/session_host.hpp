// What the session loop asks of the table it plays at: the host interface. The loop
// (session_loop.hpp) is plain C++ and reaches the table only through these operations, so the same
// loop plays the live host (through the module's attributes, session_py.hpp) and any table written
// in C++ (a lab's table, a test's fake). The loop is a template over the host type
// (session_play.hpp): a table's own final class derived from SessionHost gets it compiled with
// direct calls; its plan and combination answers may be final classes of their own.
//
// Values:
//  * Money is kelvane::Num, an int or a float as the interpreter holds it; a host hands it on as
//    that type (an int stays an int, a float a float). Pauses and stakes are Num or double as noted.
//  * The host's own objects (casino, table, currency, version, base unit, the chips a plan names)
//    stay with the host: the loop never sees them, it asks for what it needs from them.
//  * Plans and chip combinations are read item by item (Plan, ChipCombination) at the moment the
//    placement protocol needs each part, so a host that reads its answers lazily fails exactly there.
// Errors: every operation may throw. The loop catches nothing except at its three error traps
// (the chip list, the keep-alive's combination and its UNDO), and there it keeps going only when
// is_ordinary_error() says so; any other error there, and every error elsewhere, leaves the loop
// as it was thrown.
// Console lines: the loop builds a line only when wants_log() is true.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "money.hpp"
#include "session/session_rules.hpp"

namespace kelvane::session {

// One result the table shows, normalised (analysis.hpp's rules: -1 when not a number).
struct Result {
  std::int64_t value = -1;
  // The exact number's text when value stands for an integer beyond 64 bits; else empty.
  std::string big_text;
};

// The areas a chip round is clicked on, each one host operation called with (area).
enum class ClickArea : std::uint8_t {
  dozen,          // click_on_twelve, area 1-3
  column,         // click_on_column, area 1-3
  double_street,  // click_on_six, area 1, 3, ..., 11
};

// The host's answer to optimize_bet_placement: "Old way", or a (bets, doubles) pair of lists of
// equal length. Valid until the host's next optimize_bet_placement.
class Plan {
 public:
  virtual ~Plan() = default;
  // plan == "Old way"
  virtual bool is_old_way() = 0;
  // `bets, doubles = plan`, then len(bets).
  virtual std::size_t steps() = 0;
  // bets[i] != 0; bets[i] becomes the chip select_chip() selects.
  virtual bool has_chip(std::size_t i) = 0;
  // click_at_base_unit with that chip.
  virtual void select_chip(Num balance, Num initial_balance) = 0;
  // How many DOUBLE presses step i takes: 0 when doubles[i] == 0, else range()'s count of it.
  virtual std::int64_t presses(std::size_t i) = 0;
};

// The host's answer to find_best_combination: (chip, count) items in order. Valid until the
// host's next find_best_combination.
class ChipCombination {
 public:
  virtual ~ChipCombination() = default;
  // Moves to the next item (`chip, count = item`); false after the last.
  virtual bool next() = 0;
  // click_at_base_unit with this item's chip.
  virtual void select_chip(Num balance, Num initial_balance) = 0;
  // The item's count, as range() takes it.
  virtual std::int64_t count() = 0;
  // The item's chip as a number (a TypeError when it is not one).
  virtual Num chip() = 0;
};

class SessionHost {
 public:
  virtual ~SessionHost() = default;

  // ---- the session's frame, asked once at set-up in this order
  // table == "French Roulette Gold" or "French Roulette La Partage"
  virtual bool is_french_table() = 0;
  // The clock (time.time()), at set-up and at the end.
  virtual double now() = 0;
  // initial_balance, max_loss, goal, each round(x, 2) as the interpreter rounds it (int stays int).
  virtual MoneyFrame money() = 0;
  // float(base_unit): when the chip list is unusable, and once as the spin loop starts.
  virtual double base_unit() = 0;

  // ---- the table's state
  virtual bool is_light() = 0;
  virtual void mute() = 0;
  virtual void speak_message() = 0;
  virtual bool can_I_bet() = 0;
  virtual bool bet_time_closed() = 0;
  // result_check(k): the k-th latest result shown.
  virtual Result result_check(std::int64_t k) = 0;
  // time.sleep(seconds); the light-table wait passes the int 7, every other pause a float.
  virtual void sleep(Num seconds) = 0;
  // Ctrl+C: throws when the user asked to stop (called after each pass of a long loop).
  virtual void check_interrupt() = 0;

  // ---- chips and clicks
  // float() of each base unit the table offers, in order.
  virtual std::vector<double> base_units() = 0;
  // casino == "Stake_us" (that table's DOUBLE reacts slower).
  virtual bool casino_is_stake_us() = 0;
  virtual Plan& optimize_bet_placement(std::size_t areas, Num total) = 0;
  virtual ChipCombination& find_best_combination(Num amount) = 0;
  // click_at_base_unit for a chip the loop names itself (the keep-alive's fallback).
  virtual void select_chip(Num chip, Num balance, Num initial_balance) = 0;
  virtual void click(ClickArea kind, std::int64_t area) = 0;
  virtual void click_on_black() = 0;
  virtual void click_at_double(Num initial_balance) = 0;
  // click_at_undo(balance=0, initial_balance=0)
  virtual void click_at_undo() = 0;
  // round(stake, 2) is already done: stake <= max_bets()[position], the maxima asked anew.
  virtual bool within_maximum(int position, double stake) = 0;

  // ---- the console
  virtual bool wants_log() = 0;
  virtual void print_line(std::string_view line) = 0;

  // ---- the graph and the series behind it
  // The session's liveStats argument, asked once at set-up (after the light-table wait).
  virtual bool live_stats() = 0;
  // LiveGraph("Live Stats", label, icon, initial) with its first point (0, initial) shown.
  virtual void graph_open(std::string_view label, Num initial_balance) = 0;
  // Appends one point to the series (the spins and the balances the records and the graph get).
  virtual void record_point(std::int64_t spin, Num balance) = 0;
  // update_graph(label, spins, balances, stake) and keep_alive(); stake is the int 0 while
  // waiting and at the end, else the float total bet.
  virtual void graph_update(std::string_view label, Num stake) = 0;
  // The graph window's run(), the session's last call.
  virtual void graph_run() = 0;

  // ---- the records and the report, at the session's end
  // format_time(seconds), the date, save_balance(spins), save_balance(balances), save_data(record)
  // and send_email(...), in this order.
  virtual void save_and_report(std::string_view outcome, std::int64_t seconds, Num initial_balance,
                               Num goal, Num balance) = 0;

  // ---- the error traps
  // Whether a trap may go on after this error (the interpreter's Exception and its kinds).
  virtual bool is_ordinary_error(std::exception_ptr error) = 0;
  // The error's text, as the keep-alive's UNDO line reports it.
  virtual std::string error_text(std::exception_ptr error) = 0;
};

// Prints the line make() builds, building it only when the host wants console lines.
template <class Host, class MakeLine>
void log_line(Host& host, MakeLine&& make) {
  if (host.wants_log()) host.print_line(make());
}

}  // namespace kelvane::session
