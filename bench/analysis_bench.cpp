// One waiting spin of an ultimate session: every listed mode's virtual-loss count recomputed
// from a copy of the history with the new result appended (7 modes, wait_n 10, 1000 entries).
// Prints the time per spin against a 20 µs budget; it is a measurement, not a pass/fail test.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "analysis/analysis.hpp"

namespace {
using kelvane::analysis::compute_initial_wait_count;
using kelvane::analysis::Family;

constexpr std::string_view MODES[] = {"ftw",          "plague",   "rarest",  "slut",
                                      "reverse_slut", "static12", "static23"};
constexpr std::int64_t WAIT_N = 10;
constexpr double BUDGET_US = 20.0;

volatile std::int64_t sink;

// Median microseconds of one spin's recomputation over `history` (1000 entries) plus one result.
double spin_us(const std::vector<std::int64_t>& history, std::int64_t next_result) {
  constexpr int spins_per_batch = 2000;
  std::vector<double> batches;
  for (int b = 0; b < 15; ++b) {
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t total = 0;
    for (int s = 0; s < spins_per_batch; ++s) {
      std::vector<std::int64_t> hist_after(history);  // the session's copy with r appended
      hist_after.push_back(next_result + (s & 1));
      for (std::string_view m : MODES) {
        total += compute_initial_wait_count(hist_after, m, WAIT_N, Family::dozens);
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    sink = total;
    batches.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() /
                      spins_per_batch);
  }
  std::nth_element(batches.begin(), batches.begin() + batches.size() / 2, batches.end());
  return batches[batches.size() / 2];
}

void report(const char* name, const std::vector<std::int64_t>& history, std::int64_t next) {
  const double us = spin_us(history, next);
  std::printf("%-44s %8.3f us/spin  (%.3f of the %.0f us budget)\n", name, us, us / BUDGET_US,
              BUDGET_US);
}
}  // namespace

int main() {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> number(0, 36);

  std::vector<std::int64_t> random_wheel(1000);
  for (auto& v : random_wheel) v = number(rng);

  // Long runs the walks cannot cut short: one dozen never appears (rarest walks to the start),
  // a losing streak of zeros (every mode counts to wait_n), only dozen 1 (ftw's fallback).
  std::vector<std::int64_t> no_third_dozen(1000);
  for (std::size_t i = 0; i < no_third_dozen.size(); ++i) {
    no_third_dozen[i] = i < 990 ? 1 + number(rng) % 12 : 13 + number(rng) % 12;
  }
  std::vector<std::int64_t> zeros_tail(random_wheel);
  std::fill(zeros_tail.end() - 20, zeros_tail.end(), 0);
  std::vector<std::int64_t> one_dozen(1000);
  for (auto& v : one_dozen) v = 1 + number(rng) % 12;

  std::printf("7 modes, wait_n %lld, history 1000 + 1, copy of the history included\n",
              static_cast<long long>(WAIT_N));
  report("random wheel", random_wheel, 17);
  report("no third dozen, a run of dozen 2 at the end", no_third_dozen, 14);
  report("twenty zeros at the end", zeros_tail, 0);
  report("dozen 1 only", one_dozen, 5);
  return 0;
}
