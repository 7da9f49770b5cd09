// Numbers as the interpreter keeps them: an exact int stays an int through rounding,
// and any arithmetic with a float makes a float. Money is rounded with round(x, 2).
#pragma once
#include <cstdint>
#include <string>

namespace kelvane {

// round(x, 2) on a float: the nearest hundredth of x's exact binary value, exact ties to even.
double round2(double x);

// An int or a float, with the interpreter's arithmetic. Int overflow past 64 bits raises
// std::overflow_error (OverflowError) instead of wrapping.
class Num {
 public:
  constexpr Num() : is_int_(true), i_(0), d_(0.0) {}
  static constexpr Num of_int(std::int64_t v) { return Num(true, v, 0.0); }
  static constexpr Num of_float(double v) { return Num(false, 0, v); }

  bool is_int() const { return is_int_; }
  std::int64_t as_int() const { return i_; }   // only when is_int()
  double as_float() const { return is_int_ ? static_cast<double>(i_) : d_; }

  friend Num operator+(Num a, Num b);
  friend Num operator-(Num a, Num b);
  friend Num operator*(Num a, Num b);
  friend Num true_div(Num a, Num b);           // a / b: always a float
  friend bool operator==(Num a, Num b);
  friend bool operator<(Num a, Num b);
  friend bool operator<=(Num a, Num b) { return a < b || a == b; }
  friend bool operator>(Num a, Num b) { return b < a; }
  friend bool operator>=(Num a, Num b) { return b <= a; }

 private:
  constexpr Num(bool is_int, std::int64_t i, double d) : is_int_(is_int), i_(i), d_(d) {}
  bool is_int_;
  std::int64_t i_;
  double d_;
};

// round(x, 2): an int is returned unchanged.
Num round2(Num x);

// The interpreter's str() of the value: 100, 98.0, 2.7, 1e+16, inf, nan.
std::string text_of(Num x);
std::string text_of(double x);
std::string text_of(std::int64_t x);
std::string bool_text(bool b);  // True, False

}  // namespace kelvane
