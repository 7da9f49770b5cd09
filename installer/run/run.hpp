// The installer's four steps, in the order the load-time run makes them.
#pragma once

#include <array>
#include <string_view>

#include "insertion/insertion.hpp"

namespace kelvane::installer {

enum class PanelFile { html, js };

struct Step {
  PanelFile file;
  Routine routine;
  std::string_view target_line;
  std::string_view code_to_add;
  long long n;  // add_code_after_three_lines only
};

// Each step is independent: a failed or skipped step does not stop the next.
extern const std::array<Step, 4> RUN_STEPS;

// The file names joined to base_path.
inline constexpr std::string_view HTML_FILE_NAME = "index.html";
inline constexpr std::string_view JS_FILE_NAME = "scripts.js";

}  // namespace kelvane::installer
