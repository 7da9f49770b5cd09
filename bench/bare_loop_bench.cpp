// The floor the lab's engine is measured against: the basic form (static 1&3 on the dozens, no
// waiting, base unit 1, balance 100, goal 10, loss limit 50, the tripling stake) played by a bare
// loop in whole cents on a wheel drawn as the lab's is (int(random() * 37) of a Mersenne Twister,
// 13 results shown before each session), with nothing else: no host, no placement, no records.
// The chance of the goal is known exactly (64.184%), so the loop's figure also checks itself.
//
// Run: bare_loop_bench [sessions]   prints "sessions/s <rate> won <percent> spins <per session>"
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

namespace {

struct Wheel {
  std::mt19937 mt{20260305U};
  int spin() {  // random() * 37 as the interpreter draws it: 53 bits from two words
    const std::uint32_t a = mt() >> 5, b = mt() >> 6;
    return static_cast<int>((a * 67108864.0 + b) * (1.0 / 9007199254740992.0) * 37);
  }
};

constexpr std::int64_t BALANCE = 10000, GOAL = 1000, MAX_LOSS = 5000, UNIT = 100;
constexpr std::int64_t TABLE_MAX = 150000;  // the dozen's maximum, 1500

// One session; true when it reached the goal. spins counts the wheel's spins.
bool play(Wheel& wheel, std::int64_t& spins) {
  for (int k = 0; k < 13; ++k) wheel.spin();  // the results the table shows before it
  std::int64_t balance = BALANCE, stake = UNIT;
  while (true) {
    if (balance - 2 * stake < BALANCE - MAX_LOSS || balance >= BALANCE + GOAL || stake > TABLE_MAX)
      break;
    balance -= 2 * stake;
    const int n = wheel.spin();
    ++spins;
    if (n != 0 && (n <= 12 || n >= 25)) {  // the first or the third dozen
      balance += 3 * stake;
      stake = UNIT;
    } else {
      stake *= 3;
    }
    if (balance < BALANCE - MAX_LOSS || balance >= BALANCE + GOAL) break;
  }
  return balance >= BALANCE + GOAL;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t sessions = argc > 1 ? std::atoll(argv[1]) : 5'000'000;
  Wheel wheel;
  std::int64_t won = 0, spins = 0;
  const std::clock_t started = std::clock();  // CPU time, as the engine's side is measured
  for (std::int64_t s = 0; s < sessions; ++s) won += play(wheel, spins) ? 1 : 0;
  const double seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
  std::printf("sessions/s %.0f won %.3f spins %.2f\n", static_cast<double>(sessions) / seconds,
              100.0 * static_cast<double>(won) / static_cast<double>(sessions),
              static_cast<double>(spins) / static_cast<double>(sessions));
  return 0;
}
