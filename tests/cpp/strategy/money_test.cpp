// Money must match the host interpreter bit for bit: round(x, 2), int/float arithmetic, str().
// Expected values below were taken from CPython 3.12.
#include "money.hpp"
#include "errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kelvane {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// round(x, 2) for the interpreter: the exact value rounded half-even to 2 decimals, read back.
double round2_oracle(double x) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return std::strtod(buf, nullptr);
}

struct RoundCase { double x, rounded; };

TEST(Round2, KnownValues) {
  const RoundCase cases[] = {
      {12.345, 12.35},       // stored a hair above the tie
      {2.675, 2.67},         // stored a hair below the tie
      {-12.345, -12.35},
      {-2.675, -2.67},
      {0.125, 0.12},         // exact ties go to the even hundredth
      {0.375, 0.38},
      {-0.125, -0.12},
      {1.005, 1.0},
      {0.005, 0.01},
      {0.015, 0.01},
      {0.025, 0.03},
      {0.285, 0.28},
      {1.115, 1.11},
      {99.995, 100.0},
      {-99.995, -100.0},
      {1234.5678, 1234.57},
      {123456789.125, 123456789.12},
      {10000000000000.125, 10000000000000.12},
      // From 1e13 up the hundredths are found in integers: exact ties, a carry into the units,
      // and results that must be rounded once from the exact decimal.
      {10000000000000.375, 0x1.2309ce54000c3p+43},   // 10000000000000.38
      {10000000000000.625, 0x1.2309ce540013dp+43},   // 10000000000000.62
      {-10000000000000.375, -0x1.2309ce54000c3p+43},
      {0x1.674e79c5fe522p+43, 0x1.674e79c5fe524p+43},  // 12345678901234.566 -> 12345678901234.57
      {0x1.fffffffffffffp+44, 35184372088832.0},       // 35184372088831.996
      {-0x1.fffffffffffffp+45, -0x1.fffffffffffffp+45},  // -70368744177663.99
      {1125899906842623.875, 1125899906842623.875},      // .88 is nearest to .875 itself
      {9007199254740991.0, 9007199254740991.0},
      {0x1.c6bf526340003p+49, 0x1.c6bf526340003p+49},  // 1000000000000000.375
      {4503599627370495.5, 4503599627370495.5},
      {2.5e16, 2.5e16},
      {1e300, 1e300},
      {5e-324, 0.0},
      {100.0, 100.0},
      {98.0, 98.0},
      {-2.25, -2.25},        // quarters are already exact hundredths
      {0.75, 0.75},
  };
  for (const auto& c : cases) EXPECT_TRUE(same_bits(round2(c.x), c.rounded)) << c.x;
}

TEST(Round2, SignedZerosAndNonFinite) {
  EXPECT_TRUE(same_bits(round2(-0.001), -0.0));
  EXPECT_TRUE(same_bits(round2(-0.0), -0.0));
  EXPECT_TRUE(same_bits(round2(0.004), 0.0));
  EXPECT_TRUE(std::isinf(round2(HUGE_VAL)) && round2(HUGE_VAL) > 0);
  EXPECT_TRUE(std::isinf(round2(-HUGE_VAL)) && round2(-HUGE_VAL) < 0);
  EXPECT_TRUE(std::isnan(round2(std::nan(""))));
}

// The fast path against the exact decimal conversion, over money-like values and every magnitude.
TEST(Round2, MatchesExactDecimalRounding) {
  std::mt19937_64 gen(12345);
  std::uniform_int_distribution<std::int64_t> cents(-10'000'000'000, 10'000'000'000);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int k = 0; k < 200000; ++k) {
    // Near-ties: n/1000 with a last digit of 5 sits right at a half hundredth.
    const double tie = static_cast<double>(cents(gen) * 10 + 5) / 1000.0;
    ASSERT_TRUE(same_bits(round2(tie), round2_oracle(tie))) << tie;
    const double money = static_cast<double>(cents(gen)) / 100.0 - 0.3 * (k % 7);
    ASSERT_TRUE(same_bits(round2(money), round2_oracle(money))) << money;
    // Every bit pattern in the range that the fast path serves.
    const double wide = std::ldexp(static_cast<double>(bits(gen) >> 11), -53 + static_cast<int>(k % 74) - 30);
    ASSERT_TRUE(same_bits(round2(wide), round2_oracle(wide))) << wide;
    ASSERT_TRUE(same_bits(round2(-wide), round2_oracle(-wide))) << -wide;
    std::uint64_t b = bits(gen);
    double any;
    std::memcpy(&any, &b, sizeof any);
    if (!std::isfinite(any)) continue;
    ASSERT_TRUE(same_bits(round2(any), round2_oracle(any))) << any;
  }
}

// From 1e13 to 2**53: every spacing of doubles there, exact ties included, against the exact decimal rounding.
TEST(Round2, LargeMagnitudesMatchExactDecimalRounding) {
  std::mt19937_64 gen(20261223);
  std::uniform_int_distribution<std::int64_t> whole(10'000'000'000'000, (std::int64_t{1} << 53) - 1);
  std::uniform_int_distribution<int> eighths(0, 7);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int k = 0; k < 100000; ++k) {
    const double tie = static_cast<double>(whole(gen)) + eighths(gen) / 8.0;  // rounded to the grid
    ASSERT_TRUE(same_bits(round2(tie), round2_oracle(tie))) << tie;
    ASSERT_TRUE(same_bits(round2(-tie), round2_oracle(-tie))) << -tie;
    const double any = std::ldexp(static_cast<double>((bits(gen) >> 11) | (std::uint64_t{1} << 52)),
                                  -9 - static_cast<int>(k % 10));  // 2**43 .. 2**53
    if (std::fabs(any) < 1e13) continue;
    ASSERT_TRUE(same_bits(round2(any), round2_oracle(any))) << any;
  }
}

TEST(Round2, IntStaysInt) {
  const Num r = round2(Num::of_int(100));
  ASSERT_TRUE(r.is_int());
  EXPECT_EQ(r.as_int(), 100);
  const Num f = round2(Num::of_float(2.675));
  ASSERT_FALSE(f.is_int());
  EXPECT_EQ(f.as_float(), 2.67);
}

TEST(Num, IntArithmeticStaysExact) {
  const Num a = Num::of_int(9007199254740993);  // 2**53 + 1: not a double
  const Num s = a + Num::of_int(1);
  ASSERT_TRUE(s.is_int());
  EXPECT_EQ(s.as_int(), 9007199254740994);
  EXPECT_EQ((a - Num::of_int(3)).as_int(), 9007199254740990);
  EXPECT_EQ((Num::of_int(-7) * Num::of_int(6)).as_int(), -42);
  EXPECT_THROW(Num::of_int(kMax) + Num::of_int(1), std::overflow_error);
  EXPECT_THROW(Num::of_int(kMin) - Num::of_int(1), std::overflow_error);
  EXPECT_THROW(Num::of_int(kMax / 2 + 1) * Num::of_int(2), std::overflow_error);
}

// The standard-C++ overflow checks, called directly so they are tested on every compiler, against
// pinned answers and against what Num's operators use (the compiler's builtins where it has them).
TEST(CheckedInt, PortableChecksGiveTheSameAnswers) {
  using money_detail::add_overflows_portable;
  using money_detail::mul_overflows_portable;
  using money_detail::sub_overflows_portable;
  struct Pinned { std::int64_t a, b; bool add_over, sub_over, mul_over; };
  const Pinned pinned[] = {
      {kMax, 1, true, false, false},
      {kMin, 1, false, true, false},
      {kMin, -1, true, false, true},  // -kMin does not fit
      {-1, kMin, true, false, true},   // -1 - kMin is kMax
      {kMax, -1, false, true, false},  // kMax - -1
      {kMin, 0, false, false, false},
      {kMax, kMax, true, false, true},
      {kMin, kMin, true, false, true},
      {kMax / 2 + 1, 2, false, false, true},
      {kMin / 2, 2, false, false, false},  // exactly kMin
      {kMin / 2 - 1, 2, false, false, true},
      {3037000499, 3037000499, false, false, false},  // floor(sqrt(2**63 - 1)) squared fits
      {3037000500, 3037000500, false, false, true},
      {-3037000500, 3037000500, false, false, true},
      {3074457345618258602, -3, false, false, false},
      {-3074457345618258603, 3, false, false, true},
  };
  for (const auto& p : pinned) {
    std::int64_t r = 0;
    EXPECT_EQ(add_overflows_portable(p.a, p.b, &r), p.add_over) << p.a << " + " << p.b;
    EXPECT_EQ(sub_overflows_portable(p.a, p.b, &r), p.sub_over) << p.a << " - " << p.b;
    EXPECT_EQ(mul_overflows_portable(p.a, p.b, &r), p.mul_over) << p.a << " * " << p.b;
  }

  std::vector<std::int64_t> values = {0, 1, -1, 2, -2, 3, -3, kMax, kMin, kMax - 1, kMin + 1, kMax / 2,
                                      kMin / 2, kMax / 3, kMin / 3, 3037000499, -3037000499, 3037000500,
                                      -3037000500, std::int64_t{1} << 32, -(std::int64_t{1} << 32),
                                      std::int64_t{1} << 31, -(std::int64_t{1} << 31)};
  std::mt19937_64 gen(7);
  for (int k = 0; k < 200; ++k) {
    const int shift = k % 64;
    values.push_back(static_cast<std::int64_t>(gen() >> shift) * (k % 2 ? 1 : -1));
  }
  using Check = bool (*)(std::int64_t, std::int64_t, std::int64_t*);
  const std::pair<Check, Check> ops[] = {{money_detail::add_overflows, add_overflows_portable},
                                         {money_detail::sub_overflows, sub_overflows_portable},
                                         {money_detail::mul_overflows, mul_overflows_portable}};
  for (std::size_t op = 0; op < 3; ++op)
    for (const std::int64_t a : values)
      for (const std::int64_t b : values) {
        std::int64_t used = 0, portable = 0;
        const bool over = ops[op].first(a, b, &used);
        ASSERT_EQ(ops[op].second(a, b, &portable), over) << "op " << op << ": " << a << ", " << b;
        if (!over) {
          ASSERT_EQ(portable, used) << "op " << op << ": " << a << ", " << b;
        }
      }
}

TEST(Num, FloatContaminates) {
  const Num s = Num::of_int(100) - Num::of_float(2.0);
  ASSERT_FALSE(s.is_int());
  EXPECT_EQ(s.as_float(), 98.0);
  EXPECT_FALSE((Num::of_float(1.5) * Num::of_int(2)).is_int());
  EXPECT_EQ((Num::of_float(0.1) + Num::of_float(0.2)).as_float(), 0.1 + 0.2);
  // int + float converts the int with one correct rounding first.
  EXPECT_EQ((Num::of_int(9007199254740993) + Num::of_float(0.0)).as_float(), 9007199254740992.0);
}

struct DivCase { std::int64_t a, b; double q; };

TEST(Num, TrueDivisionIsCorrectlyRounded) {
  const DivCase cases[] = {
      {7321 * 100, 10000, 73.21},
      {3, 2, 1.5},
      {-3, 2, -1.5},
      {1, 3, 0x1.5555555555555p-2},
      {0, 5, 0.0},
      {9007199254740993, 1, 9007199254740992.0},        // tie, to even
      {9007199254740995, 1, 9007199254740996.0},        // tie, to even
      {kMax, 1, 9223372036854775808.0},
      {kMin, 1, -9223372036854775808.0},
      {kMax, 3, 0x1.5555555555555p+61},                 // 3074457345618258602.333...
      {kMax, kMax - 1, 1.0},
      {1, kMax, 0x1p-63},
      {27670116110564327, 2, 13835058055282164.0},      // 3 * 9223372036854775809 / 2 region
      {-9007199254740993, 2, -4503599627370496.0},
      {9007199254740993 * 3, 3, 9007199254740992.0},    // exact quotient 2**53 + 1
      {18014398509481987, 2, 9007199254740994.0},       // 2**53 + 1.5: above the tie
  };
  for (const auto& c : cases) {
    const Num q = true_div(Num::of_int(c.a), Num::of_int(c.b));
    ASSERT_FALSE(q.is_int());
    EXPECT_TRUE(same_bits(q.as_float(), c.q)) << c.a << " / " << c.b << " gave " << q.as_float();
  }
  EXPECT_EQ(true_div(Num::of_float(3.0), Num::of_int(2)).as_float(), 1.5);
  EXPECT_THROW(true_div(Num::of_int(1), Num::of_int(0)), ZeroDivisionError);
  EXPECT_THROW(true_div(Num::of_float(1.0), Num::of_float(0.0)), ZeroDivisionError);
}

TEST(Num, MixedComparisonsAreExact) {
  const Num big = Num::of_int(9007199254740993);  // 2**53 + 1
  const Num near = Num::of_float(9007199254740992.0);
  EXPECT_FALSE(big == near);
  EXPECT_TRUE(near < big);
  EXPECT_TRUE(big > near);
  EXPECT_TRUE(big >= near);
  EXPECT_FALSE(big <= near);
  EXPECT_TRUE(Num::of_int(kMax) < Num::of_float(9223372036854775808.0));
  EXPECT_TRUE(Num::of_int(kMin) == Num::of_float(-9223372036854775808.0));
  EXPECT_TRUE(Num::of_int(kMin) > Num::of_float(-1e19));
  EXPECT_TRUE(Num::of_int(100) == Num::of_float(100.0));
  EXPECT_TRUE(Num::of_int(98) < Num::of_float(98.5));
  EXPECT_TRUE(Num::of_int(-98) > Num::of_float(-98.5));
  EXPECT_TRUE(Num::of_int(3) > Num::of_float(2.9999999999999996));
  EXPECT_TRUE(Num::of_int(1) < Num::of_float(HUGE_VAL));
  EXPECT_TRUE(Num::of_int(1) > Num::of_float(-HUGE_VAL));
  const Num nan = Num::of_float(std::nan(""));
  for (const Num other : {Num::of_int(0), Num::of_float(0.0), nan}) {
    EXPECT_FALSE(nan == other);
    EXPECT_FALSE(nan < other);
    EXPECT_FALSE(nan <= other);
    EXPECT_FALSE(nan > other);
    EXPECT_FALSE(nan >= other);
    EXPECT_FALSE(other < nan);
    EXPECT_FALSE(other >= nan);
  }
  EXPECT_TRUE(Num::of_float(-0.0) == Num::of_int(0));
}

// An amount in decimal units: the ints and the floats that are nearest to a decimal of so many
// places, and nothing between them or past 2**50 units.
TEST(DecimalUnits, TheDecimalAFloatStandsFor) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr std::int64_t limit = std::int64_t{1} << 50;
  struct Row { Num x; int places; std::optional<std::int64_t> units; };
  const Row rows[] = {
      {Num::of_float(0.1), 2, 10},  {Num::of_float(72.85), 2, 7285},
      {Num::of_float(0.1 + 0.2), 2, std::nullopt},  // 0.30000000000000004 is no cent
      {Num::of_float(0.1 + 0.2), 6, std::nullopt},  {Num::of_float(0.125), 2, std::nullopt},
      {Num::of_float(0.125), 3, 125}, {Num::of_float(-2.7), 4, -27000},
      {Num::of_float(-0.0), 2, 0},  {Num::of_int(-7), 2, -700},
      {Num::of_int(limit / 100), 2, limit / 100 * 100},
      {Num::of_int(limit / 100 + 1), 2, std::nullopt},
      {Num::of_int(-(limit / 100) - 1), 2, std::nullopt},
      {Num::of_float(static_cast<double>(limit - 1) / 100.0), 2, limit - 1},
      {Num::of_float(static_cast<double>(limit) / 100.0), 2, std::nullopt},
      {Num::of_float(inf), 2, std::nullopt}, {Num::of_float(-inf), 0, std::nullopt},
      {Num::of_float(std::nan("")), 2, std::nullopt},
  };
  for (const Row& r : rows)
    EXPECT_EQ(decimal_units(r.x, r.places), r.units) << text_of(r.x) << " at " << r.places;
  // Every whole cent a balance can hold, read back exactly at 2 places and at 6.
  std::mt19937_64 gen(7);
  std::uniform_int_distribution<std::int64_t> cents(-limit + 1, limit - 1);
  for (int k = 0; k < 100000; ++k) {
    const std::int64_t c = k < 50000 ? cents(gen) : cents(gen) % 100'000'000;
    const double x = round2(static_cast<double>(c) / 100.0);
    ASSERT_EQ(decimal_units(Num::of_float(x), 2), c) << x;
    if (std::llabs(c) < limit / 10000) {
      ASSERT_EQ(decimal_units(Num::of_float(x), 6), c * 10000) << x;
    }
    // The next double up is no cent (below 2**46 cents, where doubles are finer than a hundredth).
    if (std::llabs(c) < (std::int64_t{1} << 46)) {
      ASSERT_EQ(decimal_units(Num::of_float(std::nextafter(x, inf)), 2), std::nullopt) << x;
    }
  }
}

TEST(DecimalUnits, FloatsRoundedAsTheLibraryRounds) {
  // Against the whole number std::round gives: halves both ways, both sides of every unit,
  // negatives, and magnitudes up to past the limit.
  constexpr std::int64_t limit = std::int64_t{1} << 50;
  const auto by_library = [&](double d, int places) -> std::optional<std::int64_t> {
    const double scale = std::pow(10.0, places);
    const double units = std::round(d * scale);
    if (!(std::fabs(units) < static_cast<double>(limit)) || units / scale != d) return std::nullopt;
    return static_cast<std::int64_t>(units);
  };
  std::mt19937_64 gen(39);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-3, 53), places(0, 6);
  for (int k = 0; k < 200000; ++k) {
    const int p = places(gen);
    const double scale = std::pow(10.0, p);
    double d = std::ldexp(unit(gen), exponent(gen)) / scale;
    if (k % 4 == 1) d = (std::trunc(d * scale) + (d < 0 ? -0.5 : 0.5)) / scale;  // a half
    if (k % 4 == 2) d = std::round(d * scale) / scale;                          // a whole unit
    if (k % 4 == 3) d = std::nextafter(d, k % 8 == 3 ? 0.0 : d * 2);           // beside one
    ASSERT_EQ(decimal_units(Num::of_float(d), p), by_library(d, p)) << d << " at " << p;
  }
}

TEST(TextOf, LikeTheInterpreter) {
  EXPECT_EQ(text_of(Num::of_int(100)), "100");
  EXPECT_EQ(text_of(Num::of_int(kMin)), "-9223372036854775808");
  EXPECT_EQ(text_of(std::int64_t{-5}), "-5");
  const std::pair<double, const char*> floats[] = {
      {98.0, "98.0"},
      {2.7, "2.7"},
      {1e16, "1e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e-05, "1e-05"},
      {0.0001, "0.0001"},
      {1.5e-7, "1.5e-07"},
      {1e22, "1e+22"},
      {1.7976931348623157e+308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-1.5, "-1.5"},
      {123456789.0, "123456789.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {HUGE_VAL, "inf"},
      {-HUGE_VAL, "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& [x, text] : floats) {
    EXPECT_EQ(text_of(x), text);
    EXPECT_EQ(text_of(Num::of_float(x)), text);
  }
  EXPECT_EQ(bool_text(true), "True");
  EXPECT_EQ(bool_text(false), "False");
}

}  // namespace
}  // namespace kelvane
