// The interpreter's str.strip() and str.lower() on UTF-8 text, as far as any comparison
// with the ASCII mode, family and dummy labels can tell them apart.
#pragma once
#include <string>
#include <string_view>

namespace kelvane {

// str.strip(): removes the interpreter's whitespace (U+0009-000D, U+001C-001F, U+0020,
// U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000) at both ends.
std::string py_strip(std::string_view text);

// str.lower() for label matching: ASCII letters, U+0130 (to "i" + U+0307) and the KELVIN
// SIGN U+212A (to "k") are lowered as the interpreter lowers them; those two are the only
// non-ASCII characters whose lower case holds ASCII, so every other byte is kept as it is
// (its lower case would be non-ASCII anyway and can never match an ASCII label).
std::string py_lower(std::string_view text);

}  // namespace kelvane
