// Numbers as the interpreter keeps them: an exact int stays an int through rounding,
// and any arithmetic with a float makes a float. Money is rounded with round(x, 2).
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kelvane {

// round(x, 2) on a float: the nearest hundredth of x's exact binary value, exact ties to even.
double round2(double x);

namespace money_detail {
[[noreturn]] void int_overflow();
// -1, 0 or 1 as i is below, equal to or above d, exactly; 2 when d is nan (unordered).
inline int compare_int_float(std::int64_t i, double d) {
  if (std::isnan(d)) return 2;
  constexpr double two63 = 9223372036854775808.0;
  if (d >= two63) return -1;
  if (d < -two63) return 1;
  const auto ti = static_cast<std::int64_t>(d);  // truncates; fits an int64 here
  if (i != ti) return i < ti ? -1 : 1;
  const double frac = d - static_cast<double>(ti);  // exact: ti is d's integer part
  return frac > 0 ? -1 : (frac < 0 ? 1 : 0);
}
// a / b correctly rounded (half to even), as the interpreter divides two ints; b != 0.
double int_true_div(std::int64_t a, std::int64_t b);
// q * 2**exp2 rounded half to even to a double, where q >= 2**63 holds the leading 64 bits and
// sticky tells whether any nonzero bit lies below them. Infinite past the double range.
double round_to_double(std::uint64_t q, bool sticky, int exp2);

// Overflow-checked int64 arithmetic in standard C++: true when the exact result does not fit,
// otherwise *r holds it. The fallback for compilers without the overflow builtins (MSVC), and the
// reference the tests compare the builtins with. KELVANE_NO_BUILTINS selects it everywhere, so a
// GCC or Clang build can run the whole suite on it.
constexpr bool add_overflows_portable(std::int64_t a, std::int64_t b, std::int64_t* r) {
  constexpr std::int64_t hi = INT64_MAX, lo = INT64_MIN;
  if ((b > 0 && a > hi - b) || (b < 0 && a < lo - b)) return true;
  *r = a + b;
  return false;
}
constexpr bool sub_overflows_portable(std::int64_t a, std::int64_t b, std::int64_t* r) {
  constexpr std::int64_t hi = INT64_MAX, lo = INT64_MIN;
  if ((b < 0 && a > hi + b) || (b > 0 && a < lo + b)) return true;
  *r = a - b;
  return false;
}
constexpr bool mul_overflows_portable(std::int64_t a, std::int64_t b, std::int64_t* r) {
  constexpr std::int64_t hi = INT64_MAX, lo = INT64_MIN;
  if (a > 0 ? (b > 0 ? a > hi / b : b < lo / a) : (b > 0 ? a < lo / b : (a != 0 && b < hi / a)))
    return true;
  *r = a * b;
  return false;
}

inline bool add_overflows(std::int64_t a, std::int64_t b, std::int64_t* r) {
#if (defined(__GNUC__) || defined(__clang__)) && !defined(KELVANE_NO_BUILTINS)
  return __builtin_add_overflow(a, b, r);
#else
  return add_overflows_portable(a, b, r);
#endif
}
inline bool sub_overflows(std::int64_t a, std::int64_t b, std::int64_t* r) {
#if (defined(__GNUC__) || defined(__clang__)) && !defined(KELVANE_NO_BUILTINS)
  return __builtin_sub_overflow(a, b, r);
#else
  return sub_overflows_portable(a, b, r);
#endif
}
inline bool mul_overflows(std::int64_t a, std::int64_t b, std::int64_t* r) {
#if (defined(__GNUC__) || defined(__clang__)) && !defined(KELVANE_NO_BUILTINS)
  return __builtin_mul_overflow(a, b, r);
#else
  return mul_overflows_portable(a, b, r);
#endif
}
}  // namespace money_detail

// An int or a float, with the interpreter's arithmetic. Int overflow past 64 bits raises
// std::overflow_error (OverflowError) instead of wrapping. Division by zero raises ZeroDivisionError (errors.hpp).
class Num {
 public:
  constexpr Num() : is_int_(true), i_(0) {}
  static constexpr Num of_int(std::int64_t v) { return Num(v); }
  static constexpr Num of_float(double v) { return Num(v); }

  bool is_int() const { return is_int_; }
  std::int64_t as_int() const { return i_; }   // only when is_int()
  double as_float() const { return is_int_ ? static_cast<double>(i_) : d_; }

  friend Num operator+(Num a, Num b) {
    if (!(a.is_int_ && b.is_int_)) return Num(a.as_float() + b.as_float());
    std::int64_t r;
    if (money_detail::add_overflows(a.i_, b.i_, &r)) money_detail::int_overflow();
    return Num(r);
  }
  friend Num operator-(Num a, Num b) {
    if (!(a.is_int_ && b.is_int_)) return Num(a.as_float() - b.as_float());
    std::int64_t r;
    if (money_detail::sub_overflows(a.i_, b.i_, &r)) money_detail::int_overflow();
    return Num(r);
  }
  friend Num operator*(Num a, Num b) {
    if (!(a.is_int_ && b.is_int_)) return Num(a.as_float() * b.as_float());
    std::int64_t r;
    if (money_detail::mul_overflows(a.i_, b.i_, &r)) money_detail::int_overflow();
    return Num(r);
  }
  friend Num true_div(Num a, Num b);           // a / b: always a float
  // Mixed comparisons are exact, as the interpreter's are (the int is not rounded to a double).
  friend bool operator==(Num a, Num b) {
    if (a.is_int_ && b.is_int_) return a.i_ == b.i_;
    if (!a.is_int_ && !b.is_int_) return a.d_ == b.d_;
    return a.is_int_ ? money_detail::compare_int_float(a.i_, b.d_) == 0
                     : money_detail::compare_int_float(b.i_, a.d_) == 0;
  }
  friend bool operator<(Num a, Num b) {
    if (a.is_int_ && b.is_int_) return a.i_ < b.i_;
    if (!a.is_int_ && !b.is_int_) return a.d_ < b.d_;
    return a.is_int_ ? money_detail::compare_int_float(a.i_, b.d_) == -1
                     : money_detail::compare_int_float(b.i_, a.d_) == 1;
  }
  friend bool operator<=(Num a, Num b) { return a < b || a == b; }
  friend bool operator>(Num a, Num b) { return b < a; }
  friend bool operator>=(Num a, Num b) { return b <= a; }

 private:
  constexpr explicit Num(std::int64_t i) : is_int_(true), i_(i) {}
  constexpr explicit Num(double d) : is_int_(false), d_(d) {}
  bool is_int_;
  union {
    std::int64_t i_;
    double d_;
  };
};

// round(x, 2): an int is returned unchanged.
inline Num round2(Num x) { return x.is_int() ? x : Num::of_float(round2(x.as_float())); }

// x counted in units of 10**-places (0 <= places <= 9), when x is a decimal amount of at most that
// many places: an int, or a float that is the nearest double to such an amount (every round(y, 2)
// is one for places >= 2). Only below 2**50 units, where doubles lie closer together than one unit
// and so stand for one amount each. Otherwise (nan, inf, a float between the units, too large)
// nullopt.
std::optional<std::int64_t> decimal_units(Num x, int places);

// The interpreter's str() of the value: 100, 98.0, 2.7, 1e+16, inf, nan.
std::string text_of(Num x);
std::string text_of(double x);
std::string text_of(std::int64_t x);
std::string bool_text(bool b);  // True, False

}  // namespace kelvane
