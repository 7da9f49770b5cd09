// Family and dummy-type rules, and the interpreter-compatible trimming and lower-casing.
#include "config/config.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kelvane {
namespace {

// One table row pairs an input with the family it must resolve to. The PrintTo beside it has to
// stay in this namespace, because GoogleTest finds it by argument-dependent lookup; its quotes
// make leading and trailing blanks visible in test output.
struct TextCase { std::string text; std::string expected; };
void PrintTo(const TextCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class Family : public testing::TestWithParam<TextCase> {};
TEST_P(Family, ColumnsOnlyForTextsStartingWithCol) {
  EXPECT_EQ(resolve_family(GetParam().text), GetParam().expected) << GetParam().text;
}
// A hex escape in C++ swallows every hex digit that follows, so "\xC2\xA0" "col" is split to keep
// the "c" out of the escape. "\xE2\x85\xADol" needs no split, since "o" is not a hex digit.
INSTANTIATE_TEST_SUITE_P(Table, Family, testing::Values(
    TextCase{"Columns", "columns"}, TextCase{" COLUMN ", "columns"}, TextCase{"col", "columns"},
    TextCase{"\tcOlumns\n", "columns"}, TextCase{"\xC2\xA0" "col", "columns"},
    TextCase{"", "dozens"}, TextCase{"dozen", "dozens"}, TextCase{"None", "dozens"},
    TextCase{"co", "dozens"}, TextCase{"my columns", "dozens"},
    TextCase{"\xE2\x80\x8B" "columns", "dozens"},   // U+200B is not trimmed
    TextCase{"\xE2\x85\xADol", "dozens"}));          // U+216D ROMAN NUMERAL ONE HUNDRED lowers to U+217D

// An expected nullopt means the text names no dummy, which is a different result from an empty
// string.
struct DummyCase { std::string text; std::optional<std::string> expected; };
void PrintTo(const DummyCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class DummyType : public testing::TestWithParam<DummyCase> {};
TEST_P(DummyType, NormalisesTheStayingDummy) {
  EXPECT_EQ(resolve_dummy_type(GetParam().text), GetParam().expected) << GetParam().text;
}
// Dropping spaces makes "b l a c k" and "6 lines" match, while other separators stay: "six-ds"
// keeps its hyphen and has no digit 6, so it resolves to nothing.
INSTANTIATE_TEST_SUITE_P(Table, DummyType, testing::Values(
    DummyCase{"black", "black"}, DummyCase{"Black Dummy", "black"}, DummyCase{"b l a c k", "black"},
    DummyCase{"BLAC\xE2\x84\xAA", "black"},      // KELVIN SIGN lowers to "k"
    DummyCase{"bl\tack", std::nullopt},          // only the space character is removed
    DummyCase{"Six DS", "six_ds"}, DummyCase{"six_ds", "six_ds"}, DummyCase{"6ds", "six_ds"},
    DummyCase{"6-lines", "six_ds"}, DummyCase{"6 lines", "six_ds"}, DummyCase{"SIXDS", "six_ds"},
    DummyCase{"6double", "six_ds"}, DummyCase{"6 Doubles", "six_ds"},
    DummyCase{"x6 ds", "six_ds"},                // "6" together with "ds"
    DummyCase{"double 6", "six_ds"},
    DummyCase{"six-ds", std::nullopt}, DummyCase{"6", std::nullopt}, DummyCase{"ds", std::nullopt},
    DummyCase{"6-l\xC4\xB0nes", std::nullopt},   // U+0130 does not lower to a plain "i"
    DummyCase{"red", std::nullopt}, DummyCase{"", std::nullopt}, DummyCase{" None ", std::nullopt},
    DummyCase{"NULL", std::nullopt}));

TEST(UnsetText, EmptyNoneAndNullInAnyCase) {
  for (const char* t : {"", "   ", "none", " None", "NULL\n", "\xE3\x80\x80null"}) EXPECT_TRUE(is_unset_text(t)) << t;
  // Only the ends are trimmed, so the inner space keeps "no ne" from reading as "none".
  for (const char* t : {"0", "nil", "no ne", "\xE2\x80\x8Bnone"}) EXPECT_FALSE(is_unset_text(t)) << t;
}

TEST(PyStrip, RemovesExactlyTheInterpretersWhitespace) {
  const char* blanks[] = {"\t", "\n", "\v", "\f", "\r", "\x1C", "\x1D", "\x1E", "\x1F", " ",
                          "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x85",
                          "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                          "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (const char* b : blanks) {
    const std::string s = b;
    // The doubled blank in front checks that trimming repeats, and the space inside "a b" must
    // survive. With U+00A0 the input starts with four blank bytes.
    EXPECT_EQ(py_strip(s + s + "a b" + s), "a b") << s;
  }
  // Near misses: U+200B directly follows the blank U+200A, and U+001B directly precedes the blank
  // U+001C.
  const char* kept[] = {"\xE2\x80\x8B", "\xE1\xA0\x8E", "\xEF\xBB\xBF", "\xC2\xAD", "\x1B",
                        "\xE2\x80\x8C", "\xE2\x81\xA0"};
  for (const char* k : kept) EXPECT_EQ(py_strip(std::string(k) + "a"), std::string(k) + "a");
  EXPECT_EQ(py_strip(""), "");
  EXPECT_EQ(py_strip(" \xC2\xA0 "), "");
  EXPECT_EQ(py_strip("\xC3\xA0"), "\xC3\xA0");  // U+00E0 ends in A0, but is no blank
  // U+2080 shares its first and last bytes with the blank U+2000 (E2 80 80), so a blank must be
  // matched as a whole sequence.
  EXPECT_EQ(py_strip("\xE2\x82\x80"), "\xE2\x82\x80");
}

TEST(PyLower, LowersWhatCanMeetAnAsciiLabel) {
  EXPECT_EQ(py_lower("StAtIc 1&3"), "static 1&3");
  EXPECT_EQ(py_lower("\xE2\x84\xAA"), "k");
  // Lowering can change the byte length: two bytes become three here, while the KELVIN SIGN goes
  // from three to one.
  EXPECT_EQ(py_lower("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(py_lower("\xC5\xBF"), "\xC5\xBF");
}

TEST(ResetKeys, ReadTheControlPanelsFieldLast) {
  // EXPECT_STREQ compares characters, not pointers. A key added after this one breaks the test;
  // one inserted between the two ends does not.
  EXPECT_STREQ(RESET_KEYS.back(), "klv_reset_losses");
  EXPECT_STREQ(RESET_KEYS.front(), "kelvane_reset_losses");
}

}  // namespace
}  // namespace kelvane
