// The interpreter's random.Random in plain C++: the Mersenne Twister seeded from an int as the
// interpreter seeds it (init_by_array over the int's 32-bit words, least significant first), with
// random() and randrange(n) drawing the very numbers the interpreter's would.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace kelvane::lab {

class PyRandom {
 public:
  explicit PyRandom(std::uint64_t seed = 0) { seed_with(seed); }

  // random.seed(n) for 0 <= n < 2**64.
  void seed_with(std::uint64_t n);
  // init_by_array(key): what random.seed(n) does with the words of abs(n).
  void seed_with_words(std::span<const std::uint32_t> key);

  // random.random(): 53 random bits in [0, 1).
  double random() {
    const std::uint32_t a = next_word() >> 5, b = next_word() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
  }
  // random.getrandbits(k) for 0 <= k <= 64.
  std::uint64_t getrandbits(int k);
  // random.randrange(n) for 0 < n < 2**64: getrandbits(n.bit_length()) until below n.
  std::uint64_t randrange(std::uint64_t n);

  // The generator's next 32-bit output (genrand_uint32).
  std::uint32_t next_word() {
    if (index_ >= N) refill();
    std::uint32_t y = mt_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    return y ^ (y >> 18);
  }

 private:
  static constexpr int N = 624, M = 397;
  void init_genrand(std::uint32_t s);
  void refill();
  std::array<std::uint32_t, N> mt_{};
  int index_ = N + 1;
};

}  // namespace kelvane::lab
