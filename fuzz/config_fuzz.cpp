// libFuzzer target: the form-option conversions of the strategy (text forms to family, dummy
// type, mode names, ultimate lists) and the result categories, over arbitrary bytes. Besides
// running clean under ASan/UBSan, every answer must lie in the set the session can handle.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "config/config.hpp"
#include "config/mode_labels.hpp"
#include "py_text.hpp"

namespace {

const std::set<std::string> CANONICAL = {
    "static12", "static13", "static23", "First and second", "First and Third", "Second and third",
    "ftw", "plague", "slut", "reverse_slut", "rarest", "ultimate"};

// Aborts instead of returning a failure, so libFuzzer records the current input as a crash; unlike
// assert, it still works in a build with NDEBUG.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "config_fuzz: %s\n", what);
  std::abort();
}

// Inverse of fuzzcheck::decode, needed because its strip works on code points while py_strip
// returns bytes. It has no check for surrogates or values above 0x10FFFF, so pass only what decode
// accepted. For example 0x20AC takes the three-byte branch and becomes E2 82 AC.
std::string encode(const std::vector<std::uint32_t>& cps) {
  std::string s;
  for (auto c : cps) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

void texts(const std::string& t) {
  using namespace kelvane;
  const std::string stripped = py_strip(t);
  const std::string lowered = py_lower(t);
  // A text of blanks alone passes too, since find locates an empty piece at offset 0.
  check(t.find(stripped) != std::string::npos, "strip gives a piece of its text");
  check(py_strip(stripped) == stripped, "strip is idempotent");
  check(py_lower(lowered) == lowered, "lower is idempotent");
  // Bytes that are not strict UTF-8 skip only this comparison with the independent strip; every
  // other check here still applies to them.
  if (const auto cps = fuzzcheck::decode(t)) {
    check(stripped == encode(fuzzcheck::strip(*cps)), "strip removes exactly the interpreter's blanks");
    // The expected result is computed by hand for ASCII only, as lowering other letters would need
    // Unicode tables.
    if (std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      std::string ascii = t;
      for (auto& c : ascii) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      check(lowered == ascii, "lower of ASCII text");
    }
  }

  const std::string family = resolve_family(t);
  check(family == "dozens" || family == "columns", "family is dozens or columns");
  // Fixes the order strip, lower, prefix test: " COLx" must give columns, while "xcol" must give
  // dozens.
  check((family == "columns") == py_lower(stripped).starts_with("col"), "columns exactly for col...");

  const auto dummy = resolve_dummy_type(t);
  check(!dummy || *dummy == "black" || *dummy == "six_ds", "dummy type is black, six_ds or none");
  // Holds one way only: a text that is set may also give no dummy.
  if (is_unset_text(t)) check(!dummy, "an unset text gives no dummy");

  check(CANONICAL.count(canon(t)) == 1, "canon gives a canonical name");
  check(CANONICAL.count(resolve_mode(t)) == 1, "resolve_mode gives a canonical name");
  const auto base = canon_base(t);
  check(!base || (CANONICAL.count(*base) == 1 && *base != "ultimate"), "canon_base: a sub-mode or none");
  const auto label = parse_static_label(std::string_view(t));
  check(!label || label->starts_with("static"), "static label");

  (void)analysis::is_french_table(t);
  (void)analysis::family_from(t);
}

// Splits the text at commas to get a list. Empty pieces are kept, so "a,,b" gives three items and
// an empty text gives one empty item.
void ultimate_list(const std::string& t) {
  using namespace kelvane;
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const auto comma = t.find(',', start);
    // For the last piece comma is npos, and substr cuts the oversized count down to the end of the
    // text.
    items.push_back(t.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const auto modes = resolve_ultimate_modes(items);
  std::set<std::string> seen;
  for (const auto& m : modes) {
    check(CANONICAL.count(m) == 1 && m != "ultimate", "ultimate list holds sub-modes only");
    check(seen.insert(m).second, "ultimate list has no duplicates");
  }
  const auto text = names_text(modes);
  check(text.front() == '[' && text.back() == ']', "names text is a list");
  check(ultimate_enabled(canon(t), modes) == (canon(t) == "ultimate" && !modes.empty()), "ultimate enabled");
}

void categories(std::int64_t n) {
  using namespace kelvane::analysis;
  const int dozen = cat_of(n, Family::dozens), column = cat_of(n, Family::columns);
  check(dozen >= 0 && dozen <= 3 && column >= 0 && column <= 3, "categories are 0 to 3");
  check((dozen == 0) == (n < 1 || n > 36), "dozen 0 exactly outside 1-36");
  // Columns have no upper or lower limit, unlike dozens: 40 has dozen 0 but must still get a
  // column from 1 to 3.
  check((column == 0) == (n == 0), "column 0 exactly for zero");
  check(dozen == cat_of(n, "dozens") && column == cat_of(n, "columns"), "family by name");
  for (int r = 0; r < 3; ++r)
    for (bool neg : {false, true}) {
      const auto big = big_result_representative(neg, r);
      // Remainder 0 stands for column 3, and the sign must not change the column.
      check(dozen_of(big) == 0 && column_of(big) == (r == 0 ? 3 : r), "big result representative");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  categories(fdp.ConsumeIntegral<std::int64_t>());
  // Must come after the integer is taken, because it uses up all the bytes that are left.
  const std::string t = fdp.ConsumeRemainingBytesAsString();
  texts(t);
  ultimate_list(t);
  return 0;
}
