// Mode texts (select-box values, typed text, ultimate-list items) to canonical mode names.
// Every input is the value's text form (the interpreter's str(), as UTF-8).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// "static12", "static13", "static23" for a text holding the word static (lower-cased,
// not trimmed); nullopt otherwise, and for None (pass nullopt).
std::optional<std::string> parse_static_label(std::optional<std::string_view> raw);

// The session's main mode (_canon): never fails, unrecognised text gives "ftw".
std::string canon(std::string_view m);

// One ultimate-list item (_canon_base): a canonical name other than "ultimate", or nullopt.
std::optional<std::string> canon_base(std::string_view text_form);

// Mode resolution of the session set-up: the static label when there is one, else canon().
std::string resolve_mode(std::string_view mode_raw);

// Ultimate list resolution from the text forms of the items (a list's items, or the pieces
// of the value's text form split at ","): canonical names, no duplicates, first-seen order.
std::vector<std::string> resolve_ultimate_modes(const std::vector<std::string>& item_texts);

// True only for mode "ultimate" with at least one listed sub-mode.
bool ultimate_enabled(std::string_view mode, const std::vector<std::string>& ultimate_modes);

// The interpreter's text form of a list of names: ['slut', 'rarest'], [] when empty.
std::string names_text(const std::vector<std::string>& names);

}  // namespace kelvane
