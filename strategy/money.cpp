// The interpreter's number semantics for money: round(x, 2), int/float arithmetic, str().
#include "money.hpp"

#include "errors.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kelvane {

namespace {

// round(x, 2) for 1e13 <= |x| < 2**53, where x*100 no longer fits a double exactly. In integer
// arithmetic, so that no C library's printf or locale is involved: |x| = i + f with f a multiple
// of 2**-9 (the spacing of doubles from 2**43 up), so f*100 is exact; the exact hundredths
// 100*i + round(f*100) fit an int64, and their division by 100 is one correct rounding.
double round2_large(double x) {
  const double ax = std::fabs(x);
  const auto i = static_cast<std::int64_t>(ax);  // exact: ax < 2**53
  const double h = (ax - static_cast<double>(i)) * 100.0;  // both steps exact
  auto n = static_cast<std::int64_t>(h);
  const double rest = h - static_cast<double>(n);
  if (rest > 0.5 || (rest == 0.5 && (n & 1) != 0)) ++n;
  const double r = money_detail::int_true_div(i * 100 + n, 100);
  return x < 0 ? -r : r;
}

}  // namespace

namespace money_detail {

[[noreturn]] void int_overflow() {
  throw std::overflow_error("integer result too large for this module");
}

double int_true_div(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t exact = std::int64_t{1} << 53;
  if (a > -exact && a < exact && b > -exact && b < exact)
    return static_cast<double>(a) / static_cast<double>(b);  // one IEEE rounding
  const bool negative = (a < 0) != (b < 0);
  const std::uint64_t ua = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
  const std::uint64_t ub = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  // Long division until the quotient has 64 significant bits; the remainder is the sticky bit.
  std::uint64_t q = ua / ub, r = ua % ub;
  int exp2 = 0;
  while (q < (std::uint64_t{1} << 63)) {
    if (q == 0 && r == 0) return negative ? -0.0 : 0.0;
    r <<= 1;  // r < ub <= 2**63, so this cannot overflow
    q = (q << 1) | (r >= ub ? 1u : 0u);
    if (r >= ub) r -= ub;
    --exp2;
  }
  const double mag = round_to_double(q, r != 0, exp2);
  return negative ? -mag : mag;
}

double round_to_double(std::uint64_t q, bool sticky, int exp2) {
  // Keep 53 of the 64 bits: round the 11 dropped bits (and the sticky bit) half to even.
  std::uint64_t mant = q >> 11;
  const std::uint64_t dropped = q & 0x7ff;
  const std::uint64_t half = 0x400;
  if (dropped > half || (dropped == half && (sticky || (mant & 1)))) ++mant;
  return std::ldexp(static_cast<double>(mant), exp2 + 11);  // exact, or infinite past the range
}

}  // namespace money_detail

double round2(double x) {
  if (!std::isfinite(x)) return x;
  if (std::fabs(x) >= 9007199254740992.0) return x;  // 2**53 and up: already a whole number
  if (std::fabs(x) >= 1e13) return round2_large(x);
  // A multiple of 0.25 (every balance of whole-unit stakes) already has at most 2 decimals;
  // x*4 is exact and below 2**46 here.
  const double q = x * 4.0;
  if (static_cast<double>(static_cast<std::int64_t>(q)) == q) return x;
  // x*100 exactly is y + err: Dekker's product with x split into two 26-bit halves, each of which
  // times 100 is exact (no fused multiply-add needed).
  const double y = x * 100.0;
  const double c = 134217729.0 * x;  // 2**27 + 1
  const double hi = c - (c - x);
  const double lo = x - hi;
  const double err = (hi * 100.0 - y) + lo * 100.0;
  // floor(y): |y| < 1e15, so the integer conversion is exact.
  auto fi = static_cast<std::int64_t>(y);
  if (static_cast<double>(fi) > y) --fi;
  const double f = static_cast<double>(fi);
  // Sign of (exact fraction - 0.5): both terms are exact, and a rounded sum keeps the exact sign.
  const double s = ((y - f) - 0.5) + err;
  if (s > 0 || (s == 0 && (fi & 1) != 0)) ++fi;
  const double r = static_cast<double>(fi) / 100.0;
  return r == 0 ? std::copysign(0.0, x) : r;
}

Num true_div(Num a, Num b) {
  if (b.is_int_ ? b.i_ == 0 : b.d_ == 0.0) throw ZeroDivisionError("division by zero");
  if (a.is_int_ && b.is_int_) return Num::of_float(money_detail::int_true_div(a.i_, b.i_));
  return Num::of_float(a.as_float() / b.as_float());
}

std::string text_of(std::int64_t x) { return std::to_string(x); }

std::string bool_text(bool b) { return b ? "True" : "False"; }

std::string text_of(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci is "[-]d[.ddd]e(+|-)XX": split into sign, digits and exponent.
  std::string out;
  std::size_t pos = 0;
  if (sci[0] == '-') { out += '-'; pos = 1; }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t k = pos; k < e; ++k)
    if (sci[k] != '.') digits += sci[k];
  const int exp10 = std::atoi(sci.c_str() + e + 1);
  const int decpt = exp10 + 1;
  if (decpt <= -4 || decpt > 16) {
    out += digits[0];
    if (digits.size() > 1) { out += '.'; out.append(digits, 1, std::string::npos); }
    char eb[16];
    std::snprintf(eb, sizeof eb, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    return out + eb;
  }
  if (decpt <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-decpt), '0');
    out += digits;
  } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(decpt) - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(decpt));
    out += '.';
    out.append(digits, static_cast<std::size_t>(decpt), std::string::npos);
  }
  return out;
}

std::string text_of(Num x) { return x.is_int() ? text_of(x.as_int()) : text_of(x.as_float()); }

std::optional<std::int64_t> decimal_units(Num x, int places) {
  static constexpr std::int64_t POW10[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
  constexpr std::int64_t LIMIT = std::int64_t{1} << 50;
  const std::int64_t scale = POW10[places];
  if (x.is_int()) {
    const std::int64_t i = x.as_int();
    if (i > LIMIT / scale || i < -(LIMIT / scale)) return std::nullopt;
    return i * scale;
  }
  // Below 2**50 units the product misses the whole number by far less than a half, and the
  // division back is exact but for its one rounding: the nearest double, which x must be.
  const double d = x.as_float();
  const double scaled = d * static_cast<double>(scale);
  // std::round(scaled) without the library's call: below 2**51 its whole part and its fraction
  // are exact (from there on the limit fails anyway), half away from zero.
  constexpr double WHOLE = static_cast<double>(std::int64_t{1} << 51);
  if (!(std::fabs(scaled) < WHOLE)) return std::nullopt;  // nan fails too
  double units = static_cast<double>(static_cast<std::int64_t>(scaled));
  if (std::fabs(scaled - units) >= 0.5) units += scaled < 0 ? -1.0 : 1.0;
  if (!(std::fabs(units) < static_cast<double>(LIMIT))) return std::nullopt;
  if (units / static_cast<double>(scale) != d) return std::nullopt;
  return static_cast<std::int64_t>(units);
}

}  // namespace kelvane
