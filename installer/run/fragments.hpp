// The texts the installer inserts into the host's control page (index.html) and script (scripts.js),
// and the host's lines they are anchored to.
#pragma once

#include <string_view>

namespace kelvane::installer {

extern const std::string_view code1;  // menu entry
extern const std::string_view code2;  // option fields
extern const std::string_view code3;  // toggleKelvaneOptions(); call
extern const std::string_view code4;  // toggleKelvaneOptions function

extern const std::string_view ANCHOR_MENU;    // the Vellumor menu entry, with its trailing blank
extern const std::string_view ANCHOR_FIELDS;  // the lucky-number input, with its 40 blanks
extern const std::string_view ANCHOR_CALL;    // the Tessel call
extern const std::string_view ANCHOR_SCRIPT;  // the Brellin input reset, matched whole-line

}  // namespace kelvane::installer
