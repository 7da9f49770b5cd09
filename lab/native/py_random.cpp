// MT19937 as the interpreter's _random module runs it (Matsumoto and Nishimura's reference code).
#include "py_random.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#endif

#include "cpu_features.hpp"

namespace kelvane::lab {

namespace {

constexpr int N = 624;

// init_genrand(19650218), where every init_by_array starts: the same for every seed.
struct StartState {
  std::array<std::uint32_t, N> mt{};
  StartState() {
    mt[0] = 19650218U;
    for (int i = 1; i < N; ++i)
      mt[i] = 1812433253U * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
};

const StartState& start_state() {
  static const StartState state;
  return state;
}

// Four 32-bit words of four chains, one per lane: SSE2 where the target has it (every x86-64),
// else plain words the compiler may vectorise itself.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
struct Words4 {
  __m128i v;
};
inline Words4 load4(const std::uint32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
inline void store4(std::uint32_t* p, Words4 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
inline Words4 splat4(std::uint32_t x) { return {_mm_set1_epi32(static_cast<int>(x))}; }
inline Words4 operator^(Words4 a, Words4 b) { return {_mm_xor_si128(a.v, b.v)}; }
inline Words4 operator+(Words4 a, Words4 b) { return {_mm_add_epi32(a.v, b.v)}; }
inline Words4 operator-(Words4 a, Words4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline Words4 shr30(Words4 a) { return {_mm_srli_epi32(a.v, 30)}; }
// The low 32 bits of each product (SSE2 multiplies lanes 0 and 2, then 1 and 3).
inline Words4 mul4(Words4 a, Words4 c) {
  const __m128i even = _mm_mul_epu32(a.v, c.v);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(c.v, 32));
  return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                             _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
}
#else
struct Words4 {
  std::uint32_t w[4];
};
inline Words4 load4(const std::uint32_t* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void store4(std::uint32_t* p, Words4 a) { std::copy_n(a.w, 4, p); }
inline Words4 splat4(std::uint32_t x) { return {{x, x, x, x}}; }
template <class Op>
inline Words4 each4(Words4 a, Words4 b, Op op) {
  return {{op(a.w[0], b.w[0]), op(a.w[1], b.w[1]), op(a.w[2], b.w[2]), op(a.w[3], b.w[3])}};
}
inline Words4 operator^(Words4 a, Words4 b) { return each4(a, b, [](auto x, auto y) { return x ^ y; }); }
inline Words4 operator+(Words4 a, Words4 b) { return each4(a, b, [](auto x, auto y) { return x + y; }); }
inline Words4 operator-(Words4 a, Words4 b) { return each4(a, b, [](auto x, auto y) { return x - y; }); }
inline Words4 shr30(Words4 a) { return {{a.w[0] >> 30, a.w[1] >> 30, a.w[2] >> 30, a.w[3] >> 30}}; }
inline Words4 mul4(Words4 a, Words4 c) { return each4(a, c, [](auto x, auto y) { return x * y; }); }
#endif

// How many generators seed_each seeds side by side: four groups of four chains, enough to keep
// the multiplier busy while each chain waits for its last product.
constexpr int GROUPS = 4, LANES = 4 * GROUPS;

// init_by_array for LANES keys of one or two words, each lane its own chain: st[i][lane] is
// word i of that lane's state. add[0] and add[1] are key[j] + j for even and odd steps (a
// one-word key adds key[0] at every step). The word before the one made stays in registers, and
// word 0, which init_by_array sets to word N - 1 at each wrap, is only ever read as that word.
void init_by_array_lanes(std::uint32_t (&st)[N][LANES], const std::uint32_t (&add)[2][LANES]) {
  const auto& start = start_state().mt;
  Words4 prev[GROUPS], adds[2][GROUPS];
  for (int g = 0; g < GROUPS; ++g) {
    prev[g] = splat4(start[0]);
    adds[0][g] = load4(&add[0][4 * g]);
    adds[1][g] = load4(&add[1][4 * g]);
  }
  const auto step = [&](int i, const Words4* base, Words4 factor, const Words4* plus,
                        Words4 minus) {
    for (int g = 0; g < GROUPS; ++g) {
      const Words4 made = (base[g] ^ mul4(prev[g] ^ shr30(prev[g]), factor)) + plus[g] - minus;
      store4(&st[i][4 * g], made);
      prev[g] = made;
    }
  };
  const auto row = [&](int i, Words4 (&out)[GROUPS]) -> const Words4* {
    for (int g = 0; g < GROUPS; ++g) out[g] = load4(&st[i][4 * g]);
    return out;
  };
  const Words4 first = splat4(1664525U), second = splat4(1566083941U), none = splat4(0);
  const Words4 zeros[GROUPS] = {none, none, none, none};
  Words4 base[GROUPS];
  // The first pass: N steps from word 1 on, over init_genrand's words, wrapping once.
  for (int i = 1; i < N; ++i) {
    for (int g = 0; g < GROUPS; ++g) base[g] = splat4(start[i]);
    step(i, base, first, adds[(i - 1) & 1], none);
  }
  step(1, row(1, base), first, adds[(N - 1) & 1], none);
  // The second: N - 1 steps from word 2 on, wrapping once.
  for (int i = 2; i < N; ++i) step(i, row(i, base), second, zeros, splat4(static_cast<std::uint32_t>(i)));
  step(1, row(1, base), second, zeros, splat4(1U));
  for (int l = 0; l < LANES; ++l) st[0][l] = 0x80000000U;  // a nonzero initial state
}

#ifdef KELVANE_X86_64
// init_by_array_lanes in two groups of eight AVX2 lanes (the same steps, written out: a lambda
// would not take the function's target).
KELVANE_TARGET("avx2") void init_by_array_lanes_avx2(std::uint32_t (&st)[N][LANES],
                                                  const std::uint32_t (&add)[2][LANES]) {
  static_assert(LANES == 16);
  const auto& start = start_state().mt;
  __m256i prev0 = _mm256_set1_epi32(static_cast<int>(start[0])), prev1 = prev0;
  const __m256i adds[2][2] = {
      {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&add[0][0])),
       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&add[0][8]))},
      {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&add[1][0])),
       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&add[1][8]))}};
  const __m256i first = _mm256_set1_epi32(1664525), second = _mm256_set1_epi32(1566083941);
#define KELVANE_MIX(prev, factor) \
  _mm256_mullo_epi32(_mm256_xor_si256(prev, _mm256_srli_epi32(prev, 30)), factor)
#define KELVANE_ROW(i, g) reinterpret_cast<__m256i*>(&st[i][8 * (g)])
  // The first pass: N steps from word 1 on, over init_genrand's words, wrapping once.
  for (int i = 1; i <= N; ++i) {
    const int at = i < N ? i : 1;  // the last step is word 1 again
    const __m256i base0 = i < N ? _mm256_set1_epi32(static_cast<int>(start[i]))
                                : _mm256_loadu_si256(KELVANE_ROW(1, 0));
    const __m256i base1 = i < N ? base0 : _mm256_loadu_si256(KELVANE_ROW(1, 1));
    const int odd = (i - 1) & 1;
    prev0 = _mm256_add_epi32(_mm256_xor_si256(base0, KELVANE_MIX(prev0, first)), adds[odd][0]);
    prev1 = _mm256_add_epi32(_mm256_xor_si256(base1, KELVANE_MIX(prev1, first)), adds[odd][1]);
    _mm256_storeu_si256(KELVANE_ROW(at, 0), prev0);
    _mm256_storeu_si256(KELVANE_ROW(at, 1), prev1);
  }
  // The second: N - 1 steps from word 2 on, wrapping once.
  for (int i = 2; i <= N; ++i) {
    const int at = i < N ? i : 1;
    const __m256i minus = _mm256_set1_epi32(at);
    const __m256i base0 = _mm256_loadu_si256(KELVANE_ROW(at, 0));
    const __m256i base1 = _mm256_loadu_si256(KELVANE_ROW(at, 1));
    prev0 = _mm256_sub_epi32(_mm256_xor_si256(base0, KELVANE_MIX(prev0, second)), minus);
    prev1 = _mm256_sub_epi32(_mm256_xor_si256(base1, KELVANE_MIX(prev1, second)), minus);
    _mm256_storeu_si256(KELVANE_ROW(at, 0), prev0);
    _mm256_storeu_si256(KELVANE_ROW(at, 1), prev1);
  }
#undef KELVANE_ROW
#undef KELVANE_MIX
  for (int l = 0; l < LANES; ++l) st[0][l] = 0x80000000U;  // a nonzero initial state
}
#endif

// Each lane's words into its generator's state (out[lane], null for a lane not in use): four
// words of four lanes at a time, turned from rows into columns.
void copy_lanes_out(const std::uint32_t (&st)[N][LANES], std::uint32_t* const (&out)[LANES]) {
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
  static_assert(N % 4 == 0);
  for (int g = 0; g < GROUPS; ++g) {
    std::uint32_t* const* to = &out[4 * g];
    for (int i = 0; i < N; i += 4) {
      const __m128i r0 = load4(&st[i][4 * g]).v, r1 = load4(&st[i + 1][4 * g]).v;
      const __m128i r2 = load4(&st[i + 2][4 * g]).v, r3 = load4(&st[i + 3][4 * g]).v;
      const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
      const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
      const __m128i column[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                 _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
      for (int k = 0; k < 4; ++k)
        if (to[k] != nullptr) store4(to[k] + i, {column[k]});
    }
  }
#else
  for (int l = 0; l < LANES; ++l)
    if (out[l] != nullptr)
      for (int i = 0; i < N; ++i) out[l][i] = st[i][l];
#endif
}

}  // namespace

void PyRandom::seed_with_words(std::span<const std::uint32_t> key) {
  static constexpr std::uint32_t zero[1] = {0};
  if (key.empty()) key = zero;
  mt_ = start_state().mt;  // init_genrand(19650218)
  index_ = ready_ = N;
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

bool PyRandom::has_wide_seeding() {
#ifdef KELVANE_X86_64
  return cpu::features().avx2;
#else
  return false;
#endif
}

void PyRandom::seed_each(std::span<PyRandom> gens, std::span<const std::uint64_t> seeds,
                         Width width) {
  if (gens.size() != seeds.size()) throw std::invalid_argument("one seed per generator");
  const bool wide = width == Width::widest && has_wide_seeding();
  (void)wide;  // (no wider lanes on this target)
  // The lanes' words, one buffer a thread, reached through a pointer: a thread-local array
  // named in the loops would be looked up again at every step.
  struct Lanes {
    std::uint32_t words[N][LANES];
  };
  static thread_local std::unique_ptr<Lanes> buffer;
  if (!buffer) buffer = std::make_unique<Lanes>();
  auto& st = buffer->words;
  for (std::size_t first = 0; first < gens.size(); first += LANES) {
    const std::size_t lanes = std::min<std::size_t>(LANES, gens.size() - first);
    std::uint32_t add[2][LANES] = {};
    for (std::size_t l = 0; l < lanes; ++l) {
      const std::uint64_t n = seeds[first + l];
      const auto low = static_cast<std::uint32_t>(n), high = static_cast<std::uint32_t>(n >> 32);
      add[0][l] = low;
      add[1][l] = high != 0 ? high + 1U : low;  // j = 1 with two words; a one-word key stays at j = 0
    }
#ifdef KELVANE_X86_64
    if (wide)
      init_by_array_lanes_avx2(st, add);
    else
#endif
      init_by_array_lanes(st, add);
    std::uint32_t* out[LANES] = {};
    for (std::size_t l = 0; l < lanes; ++l) {
      PyRandom& g = gens[first + l];
      out[l] = g.mt_.data();
      g.index_ = g.ready_ = N;
    }
    copy_lanes_out(st, out);
  }
}

void PyRandom::regenerate() {
  constexpr std::uint32_t upper = 0x80000000U, lower = 0x7fffffffU, matrix_a = 0x9908b0dfU;
  auto twist = [](std::uint32_t y) { return (y >> 1) ^ ((y & 1U) != 0 ? matrix_a : 0U); };
  if (index_ >= N) index_ = ready_ = 0;  // a new round
  // Made in order, word k reads word k + 1 of the old round and word k + M of the old round or,
  // past N - M, word k + M - N of the new one: slices in order give the reference's words.
  const int end = std::min(ready_ + SLICE, N);
  int k = ready_;
  for (; k < std::min(end, N - M); ++k)
    mt_[k] = mt_[k + M] ^ twist((mt_[k] & upper) | (mt_[k + 1] & lower));
  for (; k < std::min(end, N - 1); ++k)
    mt_[k] = mt_[k + (M - N)] ^ twist((mt_[k] & upper) | (mt_[k + 1] & lower));
  if (k == N - 1 && end == N)
    mt_[N - 1] = mt_[M - 1] ^ twist((mt_[N - 1] & upper) | (mt_[0] & lower));
  ready_ = end;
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
