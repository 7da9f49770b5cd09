/*
 * Maps free option texts to a family or dummy type by matching a trimmed, lower-cased copy;
 * unrecognised text falls back to "dozens" or to no dummy type.
 */
#include "config/config.hpp"

#include <algorithm>
#include <array>

namespace kelvane {

namespace {
bool contains(std::string_view t, std::string_view part) { return t.find(part) != std::string_view::npos; }
}  // namespace

std::string resolve_family(std::string_view text_form) {
  return py_lower(py_strip(text_form)).starts_with("col") ? "columns" : "dozens";
}

bool is_unset_text(std::string_view text_form) {
  const std::string d = py_lower(py_strip(text_form));
  return d.empty() || d == "none" || d == "null";
}

std::optional<std::string> resolve_dummy_type(std::string_view text_form) {
  const std::string d = py_lower(py_strip(text_form));
  if (d.empty() || d == "none" || d == "null") return std::nullopt;
  std::string clean = d;
  std::erase(clean, ' ');  // the space character only; other blanks stay
  if (contains(clean, "black")) return "black";
  static constexpr std::array<std::string_view, 7> six_ds_names{
      "six_ds", "6ds", "6-lines", "6lines", "sixds", "6double", "6doubles"};
  // The names are compared without spaces, the fragments in d with them: "6 lines" matches as
  // "6lines", while "6 x doubles" matches through "6" and "double".
  if (std::find(six_ds_names.begin(), six_ds_names.end(), clean) != six_ds_names.end() ||
      (contains(d, "6") && (contains(d, "ds") || contains(d, "double"))))
    return "six_ds";
  return std::nullopt;
}

}  // namespace kelvane
