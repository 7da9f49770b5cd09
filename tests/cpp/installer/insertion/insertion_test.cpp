// The three routines' line logic as tables of text in, text out.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "insertion/insertion.hpp"

using namespace kelvane::installer;

namespace {

// The rows for the one-line and two-line routines carry n = 3 as a filler; only the three-line
// rows vary it.
struct Case {
  const char* name;
  Routine routine;
  std::string text;
  std::string code;
  std::string target;
  long long n;
  std::optional<std::string> expected;  // nullopt: not found, nothing written
};

class InsertionTest : public ::testing::TestWithParam<Case> {};

// Compares optionals, so a missing anchor must give nullopt; returning the text unchanged would
// fail.
TEST_P(InsertionTest, GivesExpectedText) {
  const auto& c = GetParam();
  EXPECT_EQ(insert_block(c.routine, c.text, c.code, c.target, c.n), c.expected);
}

const auto L = Routine::after_line;
const auto T2 = Routine::after_two_lines;
const auto T3 = Routine::after_three_lines;
const auto none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Routines, InsertionTest,
    ::testing::Values(
        // add_code_after_line: substring match, first occurrence only, anchor keeps its text.
        Case{"line_middle", L, "a\nxKEYx\nb\n", "\nNEW\n", "KEY", 3, "a\nxKEYx\nNEW\nb\n"},
        Case{"line_first_of_many", L, "KEY1\nKEY2\n", "\nNEW\n", "KEY", 3, "KEY1\nNEW\nKEY2\n"},
        Case{"line_last_without_end", L, "a\nKEY", "\nNEW\n", "KEY", 3, "a\nKEY\nNEW\n"},
        Case{"line_block_joins_anchor", L, "KEY\nb\n", "+tail", "KEY", 3, "KEY+tailb\n"},
        Case{"line_case_sensitive", L, "key\n", "\nNEW\n", "KEY", 3, none},
        Case{"line_empty_file", L, "", "\nNEW\n", "KEY", 3, none},
        // add_code_after_two_lines: after the next line, which is then repeated.
        Case{"two_middle", T2, "KEY\nclose\nrest\n", "\nNEW\n", "KEY", 3, "KEY\nclose\n\nNEW\nclose\nrest\n"},
        Case{"two_anchor_last", T2, "a\nKEY\n", "\nNEW\n", "KEY", 3, "a\nKEY\n\nNEW\n"},
        Case{"two_anchor_before_last", T2, "KEY\nlast", "\nNEW\n", "KEY", 3, "KEY\nlast\nNEW\nlast"},
        Case{"two_anchor_inside_longer_line", T2, "<x KEY y>\n</x>\n", "N\n", "KEY", 3, "<x KEY y>\n</x>\nN\n</x>\n"},
        Case{"two_first_of_many", T2, "KEY\n1\nKEY\n2\n", "X\n", "KEY", 3, "KEY\n1\nX\n1\nKEY\n2\n"},
        Case{"two_empty_file", T2, "", "X\n", "KEY", 3, none},
        // add_code_after_three_lines: whole-line match after stripping, n lines on, final "\n" added.
        Case{"three_basic", T3, "KEY\n1\n2\n3\n", "NEW\n", "KEY", 3, "KEY\n1\n2\nNEW\n3\n"},
        Case{"three_indented_anchor", T3, "    KEY  \n1\n2\n3\n", "NEW", "KEY", 3, "    KEY  \n1\n2\nNEW\n3\n"},
        Case{"three_anchor_given_indented", T3, "KEY\n1\n2\n3\n", "NEW", "\t KEY ", 3, "KEY\n1\n2\nNEW\n3\n"},
        Case{"three_substring_is_not_a_match", T3, "xKEY\n1\n2\n", "NEW", "KEY", 3, none},
        Case{"three_in_last_two_lines", T3, "a\nKEY\nb\n", "NEW", "KEY", 3, "a\nKEY\nb\nNEW\n"},
        Case{"three_last_line_without_end", T3, "a\nKEY", "NEW", "KEY", 3, "a\nKEYNEW\n"},
        Case{"three_first_of_many", T3, "KEY\nKEY\nKEY\nKEY\n", "N", "KEY", 3, "KEY\nKEY\nKEY\nN\nKEY\n"},
        Case{"three_n_one", T3, "KEY\nb\n", "N", "KEY", 1, "KEY\nN\nb\n"},
        Case{"three_n_zero", T3, "a\nKEY\n", "N", "KEY", 0, "a\nN\nKEY\n"},
        Case{"three_n_negative_like_list_insert", T3, "a\nb\nKEY\n", "N", "KEY", -1, "a\nN\nb\nKEY\n"},
        Case{"three_n_negative_counts_from_the_end", T3, "KEY\na\nb\n", "N", "KEY", -2, "KEY\nN\na\nb\n"},
        Case{"three_n_far_negative", T3, "a\nKEY\n", "N", "KEY", -100, "N\na\nKEY\n"},
        Case{"three_n_huge", T3, "KEY\n", "N", "KEY", LLONG_MAX, "KEY\nN\n"},
        Case{"three_unicode_blanks_stripped", T3, "\u3000KEY\u00a0\n", "N", "KEY", 3, "\u3000KEY\u00a0\nN\n"},
        Case{"three_empty_file", T3, "", "N", "KEY", 3, none}),
    [](const auto& info) { return std::string(info.param.name); });

// Insertion does not look for an existing block. The second call again replaces the line end of
// KEY with "\nNEW\n", so the new copy lands above the old one; a caller that wants one copy must
// ask block_already_stands first.
TEST(Insertion, CallingTwiceInsertsTwice) {
  const auto once = add_code_after_line("KEY\nb\n", "\nNEW\n", "KEY");
  ASSERT_TRUE(once);
  EXPECT_EQ(add_code_after_line(*once, "\nNEW\n", "KEY"), "KEY\nNEW\nNEW\nb\n");
}

TEST(Insertion, StripMatchesTheInterpreter) {
  EXPECT_EQ(strip_space(" \t\r\n\x0b\x0c\x1c\u0085\u2028x y\u3000\u202f\u205f"), "x y");
  EXPECT_EQ(strip_space("\u200bx"), "\u200bx");  // zero-width space is not white space
  EXPECT_EQ(strip_space("   "), "");
  EXPECT_EQ(strip_space("\xff "), "\xff");  // a stray byte is kept, never read past
}

// The target is quoted exactly as given, with its leading blanks, even though the three-line
// routine strips it for matching.
TEST(Insertion, MessagesAreExact) {
  EXPECT_EQ(not_found_message("  <b> x"), "Target line '  <b> x' not found in file. Code not added.");
  EXPECT_EQ(ERROR_PREFIX, "An error occurred: ");
}

}  // namespace
