// The live host's side of bet placement: its answers to optimize_bet_placement and
// find_best_combination read as the placement protocol asks for each part, and the chip, click,
// DOUBLE, UNDO and table-maximum calls. Every host call goes through host.hpp.
//
// Values the host receives:
//  * casino, table, currency, version: the session's own objects (TableRef), passed unchanged.
//  * Money (totals, balance, initial_balance, min_chip) is kelvane::Num, the interpreter's int or
//    float; the host gets host::to_py(value), i.e. the same type and value the session holds.
//  * Plan entries (bets[i]) and combination chip values are passed on as the host returned them.
//  * Area identifiers (dozen/column 1-3, double street 1-11) and the number of areas are ints.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

#include "money.hpp"
#include "session/session_host.hpp"

namespace kelvane::placement {
namespace py = pybind11;

// The session's table, filled once from the Kelvane_Strategy arguments.
struct TableRef {
  py::object casino, table, currency, version;
};

// click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version)
void select_chip(const TableRef& t, py::handle chip, Num balance, Num initial_balance);

// One optimize_bet_placement answer, read the way the interpreter reads it: `== "Old way"`,
// `bets, doubles = plan`, len(bets), bets[i] != 0, doubles[i] != 0, range(doubles[i]).
class LivePlan final : public session::Plan {
 public:
  explicit LivePlan(const TableRef& t) : t_(t) {}
  void ask(std::size_t areas, Num total);  // asks the host; the answer replaces the last one
  bool is_old_way() override;
  std::size_t steps() override;
  bool has_chip(std::size_t i) override;
  void select_chip(Num balance, Num initial_balance) override;
  std::int64_t presses(std::size_t i) override;

 private:
  const TableRef& t_;
  py::object answer_, bets_, doubles_, chip_;
};

// One find_best_combination answer: `for chip, count in answer.items()`, range(count), and the
// chip as a number.
class LiveCombination final : public session::ChipCombination {
 public:
  explicit LiveCombination(const TableRef& t) : t_(t) {}
  void ask(Num amount);  // asks the host; the answer replaces the last one
  bool next() override;
  void select_chip(Num balance, Num initial_balance) override;
  std::int64_t count() override;
  Num chip() override;

 private:
  const TableRef& t_;
  py::object answer_, items_, chip_, count_;
};

// The table's operations on the areas, chips and maxima.
void click(const TableRef& t, session::ClickArea kind, std::int64_t area);
void click_on_black(const TableRef& t);
void click_at_double(const TableRef& t, Num initial_balance);
void click_at_undo(const TableRef& t);
bool casino_is_stake_us(const TableRef& t);
// float(stake) <= max_bets(casino, table)[position], the interpreter's comparison.
bool within_maximum(const TableRef& t, int position, double stake);

}  // namespace kelvane::placement
