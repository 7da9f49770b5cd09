// The interpreter's random.Random in plain C++: the Mersenne Twister seeded from an int as the
// interpreter seeds it (init_by_array over the int's 32-bit words, least significant first), with
// random() and randrange(n) drawing the very numbers the interpreter's would.
//
// Speed: a lab session draws a few dozen words, so seeding dominates. The seeding's first chain
// (init_genrand of a fixed constant) is computed once; seed_each() runs the other two chains of
// several generators side by side (each chain is a long run of dependent multiplications, so one
// alone leaves the processor idle), in AVX2 lanes where the processor has them; and a new round of the state is made in slices as the draws
// reach them, not all 624 words at once. The words drawn are exactly the reference code's.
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
  // The lanes seed_each runs on: the widest this processor has (AVX2 where the processor and
  // the system have it), or the baseline every target has (SSE2 on x86-64, else plain words).
  enum class Width : std::uint8_t { widest, baseline };
  // gens[i].seed_with(seeds[i]) for every i, several generators at a time.
  static void seed_each(std::span<PyRandom> gens, std::span<const std::uint64_t> seeds,
                        Width width = Width::widest);
  // Whether Width::widest is wider than the baseline here.
  static bool has_wide_seeding();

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
    if (index_ >= ready_) [[unlikely]]
      regenerate();
    std::uint32_t y = mt_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    return y ^ (y >> 18);
  }

 private:
  static constexpr int N = 624, M = 397;
  // Words of a new round made at once when the draws reach the end of those made so far.
  static constexpr int SLICE = 64;
  // Makes the next slice of the state's new round (starting the round when all N were drawn).
  void regenerate();
  std::array<std::uint32_t, N> mt_{};
  int index_ = N;  // the next word to draw
  int ready_ = N;  // words [0, ready_) of this round are made
};

}  // namespace kelvane::lab
