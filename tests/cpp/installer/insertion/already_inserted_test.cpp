// Recognising a file whose block already stands where a routine would put it.
#include <gtest/gtest.h>

#include <string>

#include "insertion/already_inserted.hpp"
#include "run/fragments.hpp"
#include "run/run.hpp"

using namespace kelvane::installer;

namespace {

// The name becomes part of the generated test's name, so it must be unique within the table and
// use only letters, digits and underscores.
struct Case {
  const char* name;
  Routine routine;
  std::string text;
  std::string code;
  std::string target;
};

class AlreadyInsertedTest : public ::testing::TestWithParam<Case> {};

// Unpatched text: not standing; patched once or twice: standing.
TEST_P(AlreadyInsertedTest, OnlyAPatchedTextCounts) {
  // The second insertion puts another copy at the same place and pushes the first one down, so a
  // block still follows the anchor where the check looks. Each optional is asserted before it is
  // dereferenced.
  const auto& c = GetParam();
  EXPECT_FALSE(block_already_stands(c.routine, c.text, c.code, c.target));
  const auto once = insert_block(c.routine, c.text, c.code, c.target);
  ASSERT_TRUE(once);
  EXPECT_TRUE(block_already_stands(c.routine, *once, c.code, c.target));
  const auto twice = insert_block(c.routine, *once, c.code, c.target);
  ASSERT_TRUE(twice);
  EXPECT_TRUE(block_already_stands(c.routine, *twice, c.code, c.target));
}

// Each routine appears once with lines left after its insertion point and at least once with the
// anchor near the end of the text, where the routine runs out of lines to step over.
INSTANTIATE_TEST_SUITE_P(
    Routines, AlreadyInsertedTest,
    ::testing::Values(Case{"line", Routine::after_line, "a\nKEY\nb\n", "\nNEW\n", "KEY"},
                      Case{"line_anchor_last", Routine::after_line, "a\nKEY", "\nNEW\n", "KEY"},
                      Case{"two", Routine::after_two_lines, "KEY\n</div>\nz\n", "\nNEW\n", "KEY"},
                      Case{"two_line_after_is_last", Routine::after_two_lines, "KEY\nend", "\nNEW\n", "KEY"},
                      Case{"three", Routine::after_three_lines, "KEY\n}\n}\nz\n", "\nNEW\n", "KEY"},
                      Case{"three_block_at_end", Routine::after_three_lines, "KEY\n}\n", "NEW", "KEY"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AlreadyInserted, BlockElsewhereDoesNotCount) {
  // The block is in the file, but not where the routine would put it.
  EXPECT_FALSE(block_already_stands(Routine::after_line, "\nNEW\na\nKEY\nb\n", "\nNEW\n", "KEY"));
  // The block directly follows the anchor here, but this routine first steps over one line. It
  // would therefore look after the blank line, where only the block's tail is left.
  EXPECT_FALSE(block_already_stands(Routine::after_two_lines, "KEY\n\nNEW\n</div>\n", "\nNEW\n", "KEY"));
  EXPECT_FALSE(block_already_stands(Routine::after_three_lines, "KEY\nNEW\n}\n}\n", "NEW\n", "KEY"));
}

TEST(AlreadyInserted, NoAnchorNeverCounts) {
  EXPECT_FALSE(block_already_stands(Routine::after_line, "\nNEW\n", "\nNEW\n", "KEY"));
  // With an empty block any position would match trivially, so the missing anchor alone has to
  // make the answer false.
  EXPECT_FALSE(block_already_stands(Routine::after_three_lines, "", "", "KEY"));
}

// The run's own steps on a page shaped like the host's: each step's block stands after it ran.
TEST(AlreadyInserted, RunStepsRecogniseTheirOwnBlocks) {
  // The page is built from the same anchor constants as the fragments, so a changed anchor moves
  // the test page with it.
  std::string html = std::string("<select>\n") + "                                            " +
                     std::string(ANCHOR_MENU) + "\n</select>\n" + std::string(ANCHOR_FIELDS) +
                     "\n                                    </div>\n</form>\n";
  std::string js = "function f() {\n    toggleTesselOptions();\n}\nfunction g() {\n        " +
                   std::string(ANCHOR_SCRIPT) + "\n    }\n}\n";
  for (const auto& step : RUN_STEPS) {
    // A reference, because each step must work on the text its predecessors left: the patched
    // result is stored back below and the next step for that file starts from it.
    auto& text = step.file == PanelFile::html ? html : js;
    ASSERT_FALSE(block_already_stands(step.routine, text, step.code_to_add, step.target_line, step.n));
    const auto patched = insert_block(step.routine, text, step.code_to_add, step.target_line, step.n);
    ASSERT_TRUE(patched) << step.target_line;
    text = *patched;
  }
  // A second pass after all the steps, not a check inside the first loop: it proves that no later
  // insertion into the same file separates an earlier block from its anchor. The same n goes to
  // insertion and check, as it fixes the position.
  for (const auto& step : RUN_STEPS) {
    const auto& text = step.file == PanelFile::html ? html : js;
    EXPECT_TRUE(block_already_stands(step.routine, text, step.code_to_add, step.target_line, step.n))
        << step.target_line;
  }
}

}  // namespace
