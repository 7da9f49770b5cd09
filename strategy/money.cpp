// The interpreter's number semantics for money: round(x, 2), int/float arithmetic, str().
#include "money.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kelvane {

namespace {

// Slow exact path for magnitudes where x*100 may not be an exact-integer-spaced double:
// glibc's printf rounds the exact binary value half-to-even, as the interpreter's dtoa does.
double round2_by_text(double x) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return std::strtod(buf, nullptr);
}

[[noreturn]] void overflow() { throw std::overflow_error("integer result too large for this module"); }

// -1, 0 or 1 as i is below, equal to or above d, exactly; 2 when d is nan (unordered).
int compare_int_float(std::int64_t i, double d) {
  if (std::isnan(d)) return 2;
  constexpr double two63 = 9223372036854775808.0;
  if (d >= two63) return -1;
  if (d < -two63) return 1;
  const double t = std::trunc(d);  // fits an int64 here
  const auto ti = static_cast<std::int64_t>(t);
  if (i != ti) return i < ti ? -1 : 1;
  const double frac = d - t;  // exact
  return frac > 0 ? -1 : (frac < 0 ? 1 : 0);
}

// a / b correctly rounded (half to even), as the interpreter divides two ints; b != 0.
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
  // Keep 53 of the 64 bits: round the 11 dropped bits (and the sticky remainder) half to even.
  std::uint64_t mant = q >> 11;
  const std::uint64_t dropped = q & 0x7ff;
  const std::uint64_t half = 0x400;
  if (dropped > half || (dropped == half && (r != 0 || (mant & 1)))) ++mant;
  const double mag = std::ldexp(static_cast<double>(mant), exp2 + 11);
  return negative ? -mag : mag;
}

}  // namespace

double round2(double x) {
  if (!std::isfinite(x)) return x;
  if (std::fabs(x) >= 1e13) return round2_by_text(x);
  // x*100 exactly is y + err (fma gives the product's rounding error exactly).
  const double y = x * 100.0;
  const double err = std::fma(x, 100.0, -y);
  const double f = std::floor(y);
  // Sign of (exact fraction - 0.5): both terms are exact, and a rounded sum keeps the exact sign.
  const double s = ((y - f) - 0.5) + err;
  double n = f;
  if (s > 0 || (s == 0 && std::fmod(f, 2.0) != 0)) n = f + 1;
  const double r = n / 100.0;
  return r == 0 ? std::copysign(0.0, x) : r;
}

Num round2(Num x) { return x.is_int() ? x : Num::of_float(round2(x.as_float())); }

Num operator+(Num a, Num b) {
  if (a.is_int_ && b.is_int_) {
    std::int64_t r;
    if (__builtin_add_overflow(a.i_, b.i_, &r)) overflow();
    return Num::of_int(r);
  }
  return Num::of_float(a.as_float() + b.as_float());
}

Num operator-(Num a, Num b) {
  if (a.is_int_ && b.is_int_) {
    std::int64_t r;
    if (__builtin_sub_overflow(a.i_, b.i_, &r)) overflow();
    return Num::of_int(r);
  }
  return Num::of_float(a.as_float() - b.as_float());
}

Num operator*(Num a, Num b) {
  if (a.is_int_ && b.is_int_) {
    std::int64_t r;
    if (__builtin_mul_overflow(a.i_, b.i_, &r)) overflow();
    return Num::of_int(r);
  }
  return Num::of_float(a.as_float() * b.as_float());
}

Num true_div(Num a, Num b) {
  if (b.is_int_ ? b.i_ == 0 : b.d_ == 0.0) throw std::domain_error("division by zero");
  if (a.is_int_ && b.is_int_) return Num::of_float(int_true_div(a.i_, b.i_));
  return Num::of_float(a.as_float() / b.as_float());
}

// Mixed comparisons are exact, as the interpreter's are (no rounding of the int to a double).
bool operator==(Num a, Num b) {
  if (a.is_int_ && b.is_int_) return a.i_ == b.i_;
  if (!a.is_int_ && !b.is_int_) return a.d_ == b.d_;
  return a.is_int_ ? compare_int_float(a.i_, b.d_) == 0 : compare_int_float(b.i_, a.d_) == 0;
}

bool operator<(Num a, Num b) {
  if (a.is_int_ && b.is_int_) return a.i_ < b.i_;
  if (!a.is_int_ && !b.is_int_) return a.d_ < b.d_;
  return a.is_int_ ? compare_int_float(a.i_, b.d_) == -1 : compare_int_float(b.i_, a.d_) == 1;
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
  if (sci[0] == '-') { out = "-"; pos = 1; }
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

}  // namespace kelvane
