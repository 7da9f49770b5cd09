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
  if (a.is_int_ && b.is_int_) {
    // The interpreter rounds int / int once; a double division does too below 2**53.
    if (std::llabs(a.i_) < (1LL << 53) && std::llabs(b.i_) < (1LL << 53))
      return Num::of_float(static_cast<double>(a.i_) / static_cast<double>(b.i_));
    return Num::of_float(static_cast<double>(static_cast<long double>(a.i_) / b.i_));
  }
  return Num::of_float(a.as_float() / b.as_float());
}

// Mixed comparisons are exact, as the interpreter's are: long double holds every int64 and double.
bool operator==(Num a, Num b) {
  if (a.is_int_ && b.is_int_) return a.i_ == b.i_;
  const long double x = a.is_int_ ? static_cast<long double>(a.i_) : a.d_;
  const long double y = b.is_int_ ? static_cast<long double>(b.i_) : b.d_;
  return x == y;
}

bool operator<(Num a, Num b) {
  if (a.is_int_ && b.is_int_) return a.i_ < b.i_;
  const long double x = a.is_int_ ? static_cast<long double>(a.i_) : a.d_;
  const long double y = b.is_int_ ? static_cast<long double>(b.i_) : b.d_;
  return x < y;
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
