// The interpreter's view of text for the fuzz targets' own checks: strict UTF-8 decoding (what a
// file read or str() could produce at all) and str.strip(), written out independently of the
// modules' versions so the two can be compared.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzzcheck {

// Code points, or nullopt for bytes the interpreter would refuse to decode.
inline std::optional<std::vector<std::uint32_t>> decode(const std::string& s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3
                          : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return std::nullopt;
    std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    static const std::uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += len;
  }
  return out;
}

inline bool isspace(std::uint32_t c) {
  return (c >= 9 && c <= 13) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

inline std::vector<std::uint32_t> strip(const std::vector<std::uint32_t>& cps) {
  std::size_t b = 0, e = cps.size();
  while (b < e && isspace(cps[b])) ++b;
  while (e > b && isspace(cps[e - 1])) --e;
  return {cps.begin() + b, cps.begin() + e};
}

}  // namespace fuzzcheck
