// SHA-256 (FIPS 180-4), enough of it for the short texts the session streams are made from.
#include "session_stream.hpp"

#include "cpu_features.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace kelvane::lab {

namespace {

constexpr std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1 to 31, as at each call here: with n = 0 the left shift would be by 32, which is
// undefined for a 32-bit word.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one 64-byte block into h in place. h carries over from block to block, so blocks must come
// in text order.
void compress(std::uint32_t h[8], const std::uint8_t* block) {
  std::uint32_t w[64];
  // Words are read big-endian: bytes 61 62 63 80 give 0x61626380. The casts come before the shifts
  // so that a high byte is not shifted into the sign bit of an int.
  for (int i = 0; i < 16; ++i)
    w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                             K[i] + w[i];
    const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from the oldest variable down, so each is read before it is overwritten; e
    // takes d + t1 before d becomes c.
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += k;
}

#ifdef KELVANE_X86_64
// The same compression on the processor's SHA extensions (Intel's published sequence): the
// state as ABEF and CDGH, four rounds a step, the message schedule made four words ahead.
KELVANE_TARGET("sha,sse4.1") void compress_sha(std::uint32_t h[8], const std::uint8_t* block) {
  // Reverses the bytes inside each 32-bit lane, since the load is little-endian and the words are
  // big-endian.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
  __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
  // The lane names here read from the highest lane down. state0 must be built first, because the
  // next line overwrites the half of state1 it needs.
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);        // CDGH
  const __m128i abef = state0, cdgh = state1;
  // A ring of the latest sixteen schedule words: step g reads words 4g to 4g + 3 from m[g & 3],
  // and slots are overwritten once their words are used up.
  __m128i m[4];
  for (int i = 0; i < 4; ++i)
    m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), swap);
  for (int g = 0; g < 16; ++g) {  // rounds 4g to 4g + 3
    const __m128i cur = m[g & 3];
    __m128i wk = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&K[4 * g])));
    // Two rounds from the low two lanes of wk. The result is the new ABEF, while the old ABEF
    // serves as the new CDGH, so the second call swaps the arguments and both registers end the
    // step in their own roles.
    state1 = _mm_sha256rnds2_epu32(state1, state0, wk);
    if (g >= 3 && g <= 14) {  // the next step's words
      __m128i& next = m[(g + 1) & 3];
      // Adds the w[i - 7] terms: at g = 3, words 9 to 12 go into the sums for words 16 to 19. The
      // slot already holds its msg1 part from step g - 2.
      next = _mm_add_epi32(next, _mm_alignr_epi8(cur, m[(g + 3) & 3], 4));
      next = _mm_sha256msg2_epu32(next, cur);
    }
    wk = _mm_shuffle_epi32(wk, 0x0E);
    state0 = _mm_sha256rnds2_epu32(state0, state1, wk);
    // Starts the words of step g + 3, so it stops at g = 12. It must follow the block above, which
    // still reads this slot's unchanged words.
    if (g >= 1 && g <= 12) m[(g + 3) & 3] = _mm_sha256msg1_epu32(m[(g + 3) & 3], cur);
  }
  state0 = _mm_add_epi32(state0, abef);
  state1 = _mm_add_epi32(state1, cdgh);
  tmp = _mm_shuffle_epi32(state0, 0x1B);           // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);        // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);     // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);        // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), state1);
}
#endif

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view data) {
#ifdef KELVANE_X86_64
  return sha256(data, cpu::features().sha ? Sha256Path::fastest : Sha256Path::portable);
#else
  return sha256(data, Sha256Path::portable);
#endif
}

std::array<std::uint8_t, 32> sha256(std::string_view data, Sha256Path path) {
#ifdef KELVANE_X86_64
  // Asking for fastest on a processor without the extensions falls back to the plain version, so
  // either path can be requested anywhere.
  void (*const step)(std::uint32_t*, const std::uint8_t*) =
      path == Sha256Path::fastest && cpu::features().sha ? compress_sha : compress;
#else
  (void)path;
  void (*const step)(std::uint32_t*, const std::uint8_t*) = compress;
#endif
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Whole blocks straight from the text; the rest, a 1 bit, zeros and the length in bits
  // (big-endian) in one or two blocks of its own.
  std::size_t at = 0;
  for (; at + 64 <= data.size(); at += 64)
    step(h, reinterpret_cast<const std::uint8_t*>(data.data()) + at);
  std::uint8_t tail[128] = {};
  const std::size_t rest = data.size() - at;
  std::copy_n(data.data() + at, rest, reinterpret_cast<char*>(tail));
  tail[rest] = 0x80;
  // The 0x80 byte and the 8 length bytes must fit after the rest: 55 left over bytes make exactly
  // 64, 56 need a second block.
  const std::size_t tail_size = rest + 1 + 8 <= 64 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  for (std::size_t b = 0; b < tail_size; b += 64) step(h, tail + b);
  std::array<std::uint8_t, 32> digest{};
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

std::uint64_t session_stream(std::int64_t seed, std::int64_t index, std::string_view family) {
  static thread_local std::string kept;  // (a chunk keeps its own: a thread_local of a shared
                                         // library is looked up at each use)
  return session_stream(seed, index, family, kept);
}

// family must not view into text, which is overwritten before family is read, and threads running
// at once need separate buffers.
std::uint64_t session_stream(std::int64_t seed, std::int64_t index, std::string_view family,
                             std::string& text) {
  // "strategy lab[ family]/seed/index"
  text.assign("strategy lab");
  if (!family.empty()) text.append(" ").append(family);
  // The longest int64 text is 20 characters, sign included, so to_chars cannot run out of room.
  char digits[24];
  for (const std::int64_t v : {seed, index}) {
    text.push_back('/');
    text.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
  }
  const auto digest = sha256(text);
  std::uint64_t stream = 0;
  // Starts at digest[7] so that digest[0] ends as the lowest byte: first bytes 01 02 followed by
  // zeros give 0x0201.
  for (int i = 7; i >= 0; --i) stream = stream << 8 | digest[i];
  return stream;
}

}  // namespace kelvane::lab
