// The native RNG and session streams draw what the interpreter's random and hashlib give (the
// expected values were printed by CPython 3.12).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "py_random.hpp"
#include "session_stream.hpp"

namespace kelvane::lab {
namespace {

TEST(PyRandom, RandomMatchesTheInterpreterForOneAndTwoWordSeeds) {
  struct Case {
    std::uint64_t seed;
    double first, second;
  };
  for (const Case& c : {Case{0, 0.8444218515250481, 0.7579544029403025},
                        Case{(1ULL << 40) + 5, 0.5043802970418443, 0.2686044399723282}}) {
    PyRandom r(c.seed);
    EXPECT_EQ(r.random(), c.first) << c.seed;
    EXPECT_EQ(r.random(), c.second) << c.seed;
  }
}

TEST(PyRandom, TheStateIsRefilledAsTheInterpreterRefillsIt) {
  PyRandom r(99);
  std::vector<double> draws;
  for (int i = 0; i < 700; ++i) draws.push_back(r.random());
  EXPECT_EQ(draws[623], 0.12686534563999408);
  EXPECT_EQ(draws[699], 0.1557611565809286);
  r.seed_with(0);  // seeding again starts over
  EXPECT_EQ(r.random(), 0.8444218515250481);
}

TEST(PyRandom, GetrandbitsAndRandrange) {
  PyRandom bits(12345);
  const std::vector<std::uint64_t> want{0, 93, 43676229, 7817590892ULL, 5508932873585391847ULL};
  std::vector<std::uint64_t> got;
  for (int k : {1, 7, 32, 33, 64}) got.push_back(bits.getrandbits(k));
  EXPECT_EQ(got, want);

  PyRandom r(7);
  std::vector<std::uint64_t> wheel;
  for (int i = 0; i < 8; ++i) wheel.push_back(r.randrange(37));
  EXPECT_EQ(wheel, (std::vector<std::uint64_t>{20, 9, 25, 3, 4, 34, 6, 23}));
  EXPECT_EQ(r.randrange(1000000000000ULL), 62632597597ULL);
  EXPECT_EQ(r.randrange(1000000000000ULL), 557957930388ULL);
  EXPECT_EQ(r.randrange((1ULL << 63) + 1), 691672907343361484ULL);
  EXPECT_THROW(r.randrange(0), std::invalid_argument);
}

TEST(PyRandom, RandrangeStaysBelowItsBound) {
  // 37 needs 6 bits, so most raw draws (38 to 63 and 37 itself) must be drawn again.
  PyRandom r(2026);
  std::vector<int> seen(38, 0);
  for (int i = 0; i < 20000; ++i) ++seen[static_cast<std::size_t>(r.randrange(37))];
  EXPECT_EQ(seen[37], 0);
  for (int n = 0; n < 37; ++n) EXPECT_GT(seen[static_cast<std::size_t>(n)], 400) << n;
  PyRandom one(3);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(one.randrange(1), 0U);
}

TEST(PyRandom, SeedingSeveralAtOnceGivesEachTheSeedsOwnStream) {
  // More generators than are seeded side by side, and seeds of one word (0, 2**32 - 1) and two.
  std::vector<std::uint64_t> seeds{0, 1, 0xffffffffULL, 1ULL << 32, 0xffffffffffffffffULL};
  for (std::uint64_t k = 0; seeds.size() < 21; ++k) seeds.push_back(k * 0x9e3779b97f4a7c15ULL);
  // The widest lanes (AVX2 where this processor has them) and the baseline ones.
  for (const auto width : {PyRandom::Width::widest, PyRandom::Width::baseline}) {
    SCOPED_TRACE(width == PyRandom::Width::widest ? "widest" : "baseline");
    std::vector<PyRandom> together(seeds.size());
    PyRandom::seed_each(together, seeds, width);
    for (std::size_t g = 0; g < seeds.size(); ++g) {
      PyRandom alone(seeds[g]);
      for (int i = 0; i < 1300; ++i) {  // past two rounds of the state
        ASSERT_EQ(together[g].next_word(), alone.next_word()) << "seed " << seeds[g] << " word " << i;
      }
    }
  }
  std::vector<PyRandom> too_few(2);
  EXPECT_THROW(PyRandom::seed_each(too_few, seeds), std::invalid_argument);
}

std::string hex(const std::array<std::uint8_t, 32>& digest) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(SessionStream, Sha256OfShortAndMultiBlockTexts) {
  // On the SHA extensions where this processor has them, and in plain words.
  for (const auto path : {Sha256Path::fastest, Sha256Path::portable}) {
    SCOPED_TRACE(path == Sha256Path::fastest ? "fastest" : "portable");
    EXPECT_EQ(hex(sha256("", path)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc", path)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha256(std::string(100, 'a'), path)),
              "2816597888e4a0d3a36b82b83316ab32680eb8f00f8cd3b904d681246d285a0e");
    // A rest too long for the length in its block (two blocks of padding), and one whole block.
    EXPECT_EQ(hex(sha256(std::string(56, 'a'), path)),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    EXPECT_EQ(hex(sha256(std::string(64, 'a'), path)),
              "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
  }
  // Every length up to three blocks, every byte value: the two paths agree.
  std::string text;
  for (int n = 0; n < 200; ++n) {
    ASSERT_EQ(sha256(text, Sha256Path::fastest), sha256(text, Sha256Path::portable)) << n;
    text.push_back(static_cast<char>((n * 151 + 7) & 0xff));
  }
}

TEST(SessionStream, TheStreamsAndTheWheelOfTheLabsChunks) {
  EXPECT_EQ(session_stream(1, 0), 7250313203515231348ULL);
  EXPECT_EQ(session_stream(1, 9999), 16641751765889264889ULL);
  EXPECT_EQ(session_stream(-3, 7), 2481673797835318236ULL);
  EXPECT_EQ(session_stream(1, 0, "confirm"), 3037978890423865568ULL);  // a family of its own
  // The same in one buffer kept from call to call, a longer text before shorter ones.
  std::string buffer;
  EXPECT_EQ(session_stream(1, 0, "confirm", buffer), 3037978890423865568ULL);
  EXPECT_EQ(session_stream(1, 9999, {}, buffer), 16641751765889264889ULL);
  EXPECT_EQ(session_stream(1, 0, {}, buffer), 7250313203515231348ULL);
  EXPECT_EQ(session_stream(-3, 7, {}, buffer), 2481673797835318236ULL);
  // int(random() * 37), as the lean table spins.
  PyRandom r(session_stream(1, 0));
  std::vector<int> spins;
  for (int i = 0; i < 16; ++i) spins.push_back(static_cast<int>(r.random() * 37));
  EXPECT_EQ(spins, (std::vector<int>{31, 32, 21, 7, 36, 5, 5, 34, 20, 30, 22, 35, 33, 28, 26, 22}));
}

}  // namespace
}  // namespace kelvane::lab
