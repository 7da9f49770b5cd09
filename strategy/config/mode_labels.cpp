/*
 * Maps mode text to canonical names by trying a static label first, then an exactly spelled pair,
 * then a prefix. resolve_mode does this for the main mode and falls back to "ftw", while
 * resolve_ultimate_modes runs canon_base on each item and drops what it cannot place.
 * ultimate_enabled expects those canonical results.
 */
#include "config/mode_labels.hpp"

#include <algorithm>
#include <array>

#include "config/config_text.hpp"

namespace kelvane {

namespace {

bool contains(std::string_view t, std::string_view part) { return t.find(part) != std::string_view::npos; }

// Each list must supply all five texts: a shorter one would be padded with empty views, and empty
// input would then match.
bool equals_any(std::string_view t, const std::array<std::string_view, 5>& texts) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// The three fixed pairs spelled without "static", tested for equality on the lowered text.
std::optional<std::string> named_pair(std::string_view t) {
  if (equals_any(t, {"first and second", "first second", "1 2", "1&2", "first-&-second"}))
    return "First and second";
  if (equals_any(t, {"first and third", "first third", "1 3", "1&3", "first-&-third"}))
    return "First and Third";
  if (equals_any(t, {"second and third", "second third", "2 3", "2&3", "second-&-third"}))
    return "Second and third";
  return std::nullopt;
}

// Prefix tests shared by canon and canon_base, in their order; "ult" only for the main mode.
std::optional<std::string> prefixed_mode(std::string_view t, bool allow_ultimate) {
  if (t.starts_with("plague")) return "plague";
  if (t.starts_with("reverse")) return "reverse_slut";
  if (t.starts_with("slut")) return "slut";
  if (t.starts_with("rare")) return "rarest";
  // Refused for list items, so the ultimate list cannot contain "ultimate" itself.
  if (allow_ultimate && t.starts_with("ult")) return "ultimate";
  if (t.starts_with("ftw")) return "ftw";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_static_label(std::optional<std::string_view> raw) {
  if (!raw) return std::nullopt;
  const std::string t = py_lower(*raw);
  if (!contains(t, "static")) return std::nullopt;
  // The first hit wins, so "static 1&3 2&3" gives static13; a text with neither pair, such as
  // "static 1&2", falls through to static12.
  if (contains(t, "1&3") || contains(t, "13") || contains(t, "1 3")) return "static13";
  if (contains(t, "2&3") || contains(t, "23") || contains(t, "2 3")) return "static23";
  return "static12";
}

// Does not look for static labels: "static 1&3" would end as "ftw" here, so resolve_mode has to
// test for them first.
std::string canon(std::string_view m) {
  const std::string t = py_strip(py_lower(m));
  if (auto pair = named_pair(t)) return *pair;
  return prefixed_mode(t, true).value_or("ftw");
}

std::optional<std::string> canon_base(std::string_view text_form) {
  const std::string s = py_strip(text_form);
  if (auto code = parse_static_label(s)) return code;
  const std::string t = py_lower(s);
  if (t.empty()) return std::nullopt;
  if (auto pair = named_pair(t)) return pair;
  return prefixed_mode(t, false);
}

std::string resolve_mode(std::string_view mode_raw) {
  if (auto code = parse_static_label(mode_raw)) return *code;
  return canon(mode_raw);
}

std::vector<std::string> resolve_ultimate_modes(const std::vector<std::string>& item_texts) {
  std::vector<std::string> modes;
  for (const std::string& item : item_texts) {
    auto c = canon_base(item);
    // Duplicates are judged after mapping, so "rare" and "Rarest" leave one "rarest".
    if (c && !c->empty() && std::find(modes.begin(), modes.end(), *c) == modes.end())
      modes.push_back(*c);
  }
  return modes;
}

bool ultimate_enabled(std::string_view mode, const std::vector<std::string>& ultimate_modes) {
  return mode == "ultimate" && !ultimate_modes.empty();
}

std::string names_text(const std::vector<std::string>& names) {
  std::string out = "[";
  // Names are copied without escaping, which suits the canonical names because none holds a quote
  // or backslash.
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", '" : "'") + names[i] + "'";
  return out + "]";
}

}  // namespace kelvane
