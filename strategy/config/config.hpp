// Strategy configuration in plain C++: the form's key lists and the rules that turn option
// texts into the session's family and dummy type. Mode labels are in mode_labels.hpp.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_text.hpp"
#include "config/mode_labels.hpp"

namespace kelvane {

// The form's keys for each option, in priority order (exact, case-sensitive).
inline constexpr std::array<const char*, 3> FAMILY_KEYS{"kelvane_type", "klv_family", "type"};
inline constexpr std::array<const char*, 4> PROGRESSION_KEYS{
    "kelvane_progression", "progression", "steps", "kelvane_steps"};
inline constexpr std::array<const char*, 2> MODE_KEYS{"klv_option", "mode"};
// "klv_reset_losses" is the name the control panel submits, so it is read as well (last).
inline constexpr std::array<const char*, 5> RESET_KEYS{
    "kelvane_reset_losses", "reset_after_losses", "reset_losses", "reset", "klv_reset_losses"};
inline constexpr std::array<const char*, 4> WAIT_KEYS{"kelvane_wait_n", "klv_wait", "wait_n", "wait"};
inline constexpr std::array<const char*, 5> DUMMY_EVERY_KEYS{
    "kelvane_dummy_every", "wait_after", "klv_dummy_every", "x", "X"};
inline constexpr std::array<const char*, 3> DUMMY_TYPE_KEYS{
    "kelvane_dummy_type", "wait_action", "klv_dummy_type"};
inline constexpr std::array<const char*, 3> ULTIMATE_KEYS{
    "kelvane_ultimate_modes", "selected_modes", "klv_ultimate"};

// "columns" when the text, trimmed and lower-cased, starts with "col"; else "dozens".
std::string resolve_family(std::string_view text_form);

// True when the text, trimmed and lower-cased, is "", "none" or "null" (an unset option).
bool is_unset_text(std::string_view text_form);

// The staying dummy's kind from the dummy-type option's text form: "black", "six_ds" or
// nullopt (no staying dummy). A None option should not be passed: it is nullopt as well.
std::optional<std::string> resolve_dummy_type(std::string_view text_form);

}  // namespace kelvane
