/*
 * Strips and lowercases UTF-8 text by comparing bytes, without a locale. py_strip moves in from
 * the front with space_at and from the back with space_before, which itself relies on space_at, so
 * both ends recognise the same characters. No function here keeps state.
 */
#include "config/config_text.hpp"

#include <cstdint>

namespace kelvane {

namespace {

// Length of the interpreter-whitespace character that starts at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if ((b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20)) return 1;
  // Tested before the three-byte bound below, so a two-byte space that ends the text is still
  // found.
  if (b == 0xC2 && i + 1 < s.size() && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0)) return 2;
  if (i + 2 >= s.size()) return 0;
  const std::uint32_t cp = (std::uint32_t{b} << 16) | (std::uint32_t{byte(i + 1)} << 8) | byte(i + 2);
  switch (cp) {
    case 0xE19A80:  // U+1680
    case 0xE280A8:  // U+2028
    case 0xE280A9:  // U+2029
    case 0xE280AF:  // U+202F
    case 0xE2819F:  // U+205F
    case 0xE38080:  // U+3000
      return 3;
    default:
      return (cp >= 0xE28080 && cp <= 0xE2808A) ? 3 : 0;  // U+2000-200A
  }
}

// Length of the whitespace character that ends at s[end - 1], or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  // The length must match exactly: in "à" (C3 A0) neither the last byte alone nor the pair is a
  // space, so the letter stays whole.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_at(s, end - len) == len) return len;
  return 0;
}

}  // namespace

std::string py_strip(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    const std::size_t n = space_at(text.substr(0, end), begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    const std::size_t n = space_before(text.substr(begin, end - begin), end - begin);
    if (n == 0) break;
    end -= n;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string py_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i, 2) == "\xC4\xB0") {  // U+0130: "i" + COMBINING DOT ABOVE
      out += "i\xCC\x87";
      // The loop's own ++i skips the other byte. Since substr clamps at the end of the text, a
      // cut-off sequence simply fails the comparison.
      i += 1;
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A KELVIN SIGN
      out += 'k';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kelvane
