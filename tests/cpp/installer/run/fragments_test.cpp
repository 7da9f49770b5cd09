// The layout rules of the inserted blocks: line ends at both ends, indentation, order of the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/fragments.hpp"
#include "insertion/insertion.hpp"

using namespace kelvane::installer;

namespace {

// Gives npos for an empty or all-blank line, so callers must filter those out first.
std::size_t indent_of(std::string_view line) { return line.find_first_not_of(' '); }

// The leading "\n" ends the anchor's line, whose own line end after_line drops, and the trailing
// one keeps the host's next line from being joined to the block.
TEST(Fragments, EveryBlockIsWholeLines) {
  for (auto block : {code1, code2, code3, code4}) {
    EXPECT_TRUE(block.starts_with("\n"));
    EXPECT_TRUE(block.ends_with("\n"));
  }
  EXPECT_EQ(code1, "\n" + std::string(44, ' ') + "<option value=\"Kelvane\">Kelvane</option>\n");
  EXPECT_EQ(code3, "\ntoggleKelvaneOptions();\n");
  EXPECT_TRUE(code4.starts_with("\n// Call this once on DOM ready: toggleKelvaneOptions();\nfunction toggleKelvaneOptions() {"));
  EXPECT_TRUE(code4.ends_with("}\n" + std::string(12, ' ') + "\n"));
}

// Outer elements at 36 blanks, the elements inside them at 40, options at 44; blank lines are empty
// except the one line of blanks before the form comment.
TEST(Fragments, FieldsBlockIndentation) {
  // The first character is skipped because it only ends the anchor's line. Each piece keeps its
  // line end, so one character is cut off before measuring; this relies on the block ending in
  // "\n".
  for (auto line : split_lines(code2.substr(1))) {
    line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.find_first_not_of(' ') == std::string_view::npos) {
      EXPECT_EQ(line.size(), 36u);
      continue;
    }
    const auto in = indent_of(line);
    // The first matching test decides, so options are picked out before the elements at 40. A
    // closing select needs its own search, since "<select" does not occur in "</select"; whatever
    // matches nothing must be an outer element at 36.
    if (line.find("<option") != std::string_view::npos) EXPECT_EQ(in, 44u) << line;
    else if (line.find("<select") != std::string_view::npos || line.find("</select") != std::string_view::npos ||
             line.find("cb-") != std::string_view::npos || line.find("<input") != std::string_view::npos ||
             line.find("inject hidden") != std::string_view::npos)
      EXPECT_EQ(in, 40u) << line;
    else
      EXPECT_EQ(in, 36u) << line;
  }
}

TEST(Fragments, FieldsBlockOrderAndOpenResetContainer) {
  const std::vector<std::string_view> in_order = {
      R"(<div id="klv_family_container" class="hidden">)",
      R"(<option value="" disabled selected>Choose between dozens or columns:</option>)",
      R"(<option value="columns">Columns</option>)",
      R"(<div id ="klv_option_container" class="input-row hidden">)",
      R"(<option value="" disabled selected>Choose an option:</option>)",
      R"(<option value="static 1&2">First and Second</option>)",
      R"(<option value="reverse slut">Reverse Slut</option>)",
      R"(<option value="rarest">Rarest</option>)",
      R"(<option value="ultimate">Ultimate</option>)",
      "<!-- Put this INSIDE your <form> -->",
      R"(<div id="klv_ultimate_mode_container" class="collapse">)",
      R"(value="static 1&2"> First and Second</label>)",
      R"(value="reverse slut"> Reverse Slut</label>)",
      "<!-- Where we'll inject hidden inputs named selected_modes[] right before submit -->",
      R"(<div class="cb-hidden"></div>)",
      R"(<div id="klv_reset_losses_container" class="hidden">)",
      R"(<input type="number" id="klv_reset_losses" name="klv_reset_losses" placeholder="Reset after n losses" min="1">)"};
  // The search resumes behind the piece just found, so the pieces must occur in this order without
  // overlapping. A text present both as option and as checkbox label, such as First and Second,
  // has to be found twice.
  std::size_t at = 0;
  for (auto piece : in_order) {
    const auto found = code2.find(piece, at);
    ASSERT_NE(found, std::string_view::npos) << piece;
    at = found + piece.size();
  }
  // After the loop, at stands just behind the reset input, so this compares everything that
  // follows it: a closing div here would fail.
  EXPECT_EQ(code2.substr(at), "\n");  // the reset container stays open
  // Rarest is offered in the option list above but must not be among the ultimate mode's
  // checkboxes.
  EXPECT_EQ(code2.find(R"(type="checkbox" name="selected_modes" value="rarest")"), std::string_view::npos);
}

}  // namespace
