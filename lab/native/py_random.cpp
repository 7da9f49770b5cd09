// MT19937 as the interpreter's _random module runs it (Matsumoto and Nishimura's reference code).
#include "py_random.hpp"

#include <algorithm>
#include <stdexcept>

namespace kelvane::lab {

void PyRandom::init_genrand(std::uint32_t s) {
  mt_[0] = s;
  for (int i = 1; i < N; ++i)
    mt_[i] = 1812433253U * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  index_ = N;
}

void PyRandom::seed_with_words(std::span<const std::uint32_t> key) {
  static constexpr std::uint32_t zero[1] = {0};
  if (key.empty()) key = zero;
  init_genrand(19650218U);
  const std::size_t length = key.size();
  int i = 1;
  std::size_t j = 0;
  for (std::size_t k = std::max<std::size_t>(N, length); k > 0; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525U)) + key[j] +
             static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= N) {
      mt_[0] = mt_[N - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  for (int k = N - 1; k > 0; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941U)) -
             static_cast<std::uint32_t>(i);
    ++i;
    if (i >= N) {
      mt_[0] = mt_[N - 1];
      i = 1;
    }
  }
  mt_[0] = 0x80000000U;  // a nonzero initial state
}

void PyRandom::seed_with(std::uint64_t n) {
  // The interpreter's key: as many 32-bit words as n's bit length needs, at least one.
  const std::uint32_t words[2] = {static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n >> 32)};
  seed_with_words(std::span<const std::uint32_t>(words, (n >> 32) != 0 ? 2 : 1));
}

void PyRandom::refill() {
  constexpr std::uint32_t upper = 0x80000000U, lower = 0x7fffffffU, matrix_a = 0x9908b0dfU;
  auto twist = [](std::uint32_t y) { return (y >> 1) ^ ((y & 1U) != 0 ? matrix_a : 0U); };
  int k = 0;
  for (; k < N - M; ++k) mt_[k] = mt_[k + M] ^ twist((mt_[k] & upper) | (mt_[k + 1] & lower));
  for (; k < N - 1; ++k)
    mt_[k] = mt_[k + (M - N)] ^ twist((mt_[k] & upper) | (mt_[k + 1] & lower));
  mt_[N - 1] = mt_[M - 1] ^ twist((mt_[N - 1] & upper) | (mt_[0] & lower));
  index_ = 0;
}

std::uint64_t PyRandom::getrandbits(int k) {
  if (k <= 0) return 0;
  if (k <= 32) return next_word() >> (32 - k);
  // Least significant word first, the last one cut to the bits still wanted.
  const std::uint64_t low = next_word();
  const std::uint64_t high = next_word() >> (64 - k);
  return low | (high << 32);
}

std::uint64_t PyRandom::randrange(std::uint64_t n) {
  if (n == 0) throw std::invalid_argument("empty range for randrange()");
  int bits = 0;
  for (std::uint64_t v = n; v != 0; v >>= 1) ++bits;
  std::uint64_t r = getrandbits(bits);
  while (r >= n) r = getrandbits(bits);
  return r;
}

}  // namespace kelvane::lab
