// Mode texts to canonical names: the host form's values, the accepted spellings and the
// Unicode texts whose lower case or blanks could change a match.
#include "config/mode_labels.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvane {
namespace {

using Name = std::optional<std::string>;
// As an input this stands for an absent label, as an expected value for "no match" or "dropped
// from the list".
const Name none = std::nullopt;

// The quotes tell the text 'None' apart from an absent value, which prints as bare None.
std::string shown(const Name& n) { return n ? "'" + *n + "'" : "None"; }

struct StaticCase { Name raw; Name expected; };
void PrintTo(const StaticCase& c, std::ostream* os) { *os << shown(c.raw); }

class StaticLabel : public testing::TestWithParam<StaticCase> {};

TEST_P(StaticLabel, RecognisesTheFixedPairs) {
  const auto& c = GetParam();
  // The view borrows the parameter's string, which outlives the call because GoogleTest holds it
  // for the whole test. An absent label stays nullopt and is not turned into an empty text.
  std::optional<std::string_view> raw;
  if (c.raw) raw = *c.raw;
  EXPECT_EQ(parse_static_label(raw), c.expected) << (c.raw ? *c.raw : "None");
}

// A text containing "static" but no recognised pair falls back to static12, as "Static" does.
// "stat ic 13" has a pair but no unbroken "static", so it yields nothing.
INSTANTIATE_TEST_SUITE_P(Table, StaticLabel, testing::Values(
    StaticCase{none, none},
    StaticCase{"ftw", none},
    StaticCase{"Static", "static12"},
    StaticCase{"static 1&2", "static12"},
    StaticCase{"static 1&3", "static13"},
    StaticCase{"static 2&3", "static23"},
    StaticCase{"Static 23", "static23"},
    StaticCase{"STATIC 2 3", "static23"},
    StaticCase{"my static 13 pair", "static13"},
    StaticCase{"static 123", "static23"},   // "23" but no first-and-third form
    StaticCase{"13 static", "static13"},    // substring tests anywhere, not trimmed
    StaticCase{"  static 1 3  ", "static13"},
    StaticCase{"staticstatic", "static12"},
    StaticCase{"stat ic 13", none},
    StaticCase{"ST\xC4\xB0TIC", none},       // U+0130 lowers to "i" + U+0307
    StaticCase{"\xC5\xBFtatic 13", none}));  // U+017F long s stays itself when lowered

// One text as the session's main mode and as an ultimate-list item (none: dropped).
struct ModeCase { std::string text; std::string mode; Name item; };
void PrintTo(const ModeCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

// Several tables feed this one suite, so each instantiation needs its own prefix name.
class ModeText : public testing::TestWithParam<ModeCase> {};

// The two columns separate a recognised "ftw" from the fallback. "FTW now" gives "ftw" in both,
// whereas "martingale" gives mode "ftw" but no item. Without the item column, a KELVIN SIGN before
// "ftw" would look like a match. "ultimate" is the reverse case: valid as the main mode, yet
// dropped as an item, so the list cannot contain the mode that uses it.
TEST_P(ModeText, ResolvesAsMainModeAndAsUltimateItem) {
  const auto& c = GetParam();
  EXPECT_EQ(resolve_mode(c.text), c.mode) << c.text;
  EXPECT_EQ(canon_base(c.text), c.item) << c.text;
}

// The word "static" decides between two sets of names: "static 1&3" becomes static13, but a bare
// "1&3" becomes "First and Third". The canonical names are compared exactly, including their
// uneven capitals: "Third" here, but "third" in "Second and third".
INSTANTIATE_TEST_SUITE_P(HostFormValues, ModeText, testing::Values(
    ModeCase{"static 1&2", "static12", "static12"},
    ModeCase{"static 1&3", "static13", "static13"},
    ModeCase{"static 2&3", "static23", "static23"},
    ModeCase{"ftw", "ftw", "ftw"},
    ModeCase{"plague", "plague", "plague"},
    ModeCase{"slut", "slut", "slut"},
    ModeCase{"reverse slut", "reverse_slut", "reverse_slut"},
    ModeCase{"reverse_slut", "reverse_slut", "reverse_slut"},
    ModeCase{"rarest", "rarest", "rarest"},
    ModeCase{"ultimate", "ultimate", none},
    ModeCase{"1&3", "First and Third", "First and Third"},
    ModeCase{"first third", "First and Third", "First and Third"},
    ModeCase{"First and Third", "First and Third", "First and Third"},
    ModeCase{"", "ftw", none},
    ModeCase{"martingale", "ftw", none}));

// Two kinds of matching meet here after trimming and lower-casing. The pair names need the whole
// text to equal a known spelling, so the double space in "first  third" sends it to the fallback.
// The other modes match by prefix, so "slutty" still gives "slut" and "rare" is already enough for
// "rarest".
INSTANTIATE_TEST_SUITE_P(Spellings, ModeText, testing::Values(
    ModeCase{"first and second", "First and second", "First and second"},
    ModeCase{"First Second", "First and second", "First and second"},
    ModeCase{"1 2", "First and second", "First and second"},
    ModeCase{"1&2", "First and second", "First and second"},
    ModeCase{"first-&-second", "First and second", "First and second"},
    ModeCase{"1 3", "First and Third", "First and Third"},
    ModeCase{"FIRST-&-THIRD", "First and Third", "First and Third"},
    ModeCase{"second and third", "Second and third", "Second and third"},
    ModeCase{"second third", "Second and third", "Second and third"},
    ModeCase{"2 3", "Second and third", "Second and third"},
    ModeCase{"2&3", "Second and third", "Second and third"},
    ModeCase{"Second-&-Third", "Second and third", "Second and third"},
    ModeCase{"1 & 3", "ftw", none},  // blanks around the ampersand: no equality group
    ModeCase{"first  third", "ftw", none},
    ModeCase{"Reverse slut please", "reverse_slut", "reverse_slut"},
    ModeCase{"slutty", "slut", "slut"},
    ModeCase{"rare", "rarest", "rarest"},
    ModeCase{"ultra", "ultimate", none},
    ModeCase{"ult", "ultimate", none},
    ModeCase{"FTW now", "ftw", "ftw"},
    ModeCase{"Plague!", "plague", "plague"},
    ModeCase{"  rarest\t", "rarest", "rarest"},
    ModeCase{"the slut", "ftw", none}));  // prefix tests only

// Blanks are the interpreter's whitespace; lower case is the interpreter's str.lower().
INSTANTIATE_TEST_SUITE_P(Unicode, ModeText, testing::Values(
    ModeCase{"\xC2\xA0rarest\xE3\x80\x80", "rarest", "rarest"},        // U+00A0, U+3000
    ModeCase{"\xC2\x85slut\xE2\x80\xA8", "slut", "slut"},                // U+0085, U+2028
    ModeCase{"\x1C" "1&3\x1F", "First and Third", "First and Third"},    // U+001C, U+001F
    ModeCase{"\xE2\x80\x8A" "2 3\xE2\x81\x9F", "Second and third", "Second and third"},
    ModeCase{"\xE2\x80\x8Bslut", "ftw", none},       // U+200B ZERO WIDTH SPACE is no blank
    ModeCase{"\xE1\xA0\x8Eslut", "ftw", none},       // U+180E is no blank either
    ModeCase{"\xEF\xBB\xBFplague", "ftw", none},     // U+FEFF
    ModeCase{"\xC5\xBFlut", "ftw", none},            // U+017F: lower() keeps it (casefold would not)
    ModeCase{"f\xC4\xB0rst third", "ftw", none},     // U+0130 becomes two code points
    ModeCase{"\xE2\x84\xAA" "ftw", "ftw", none},     // KELVIN SIGN lowers to "k": "kftw"
    ModeCase{"SLUT\xE2\x84\xAA", "slut", "slut"},
    ModeCase{"static \xEF\xBC\x91\xEF\xBC\x93", "static12", "static12"}));  // fullwidth digits

struct UltimateCase { std::vector<std::string> items; std::vector<std::string> expected; };
// Failure output goes through names_text, the function the NamesText test pins down, so a change
// to its format also shows up in these messages.
void PrintTo(const UltimateCase& c, std::ostream* os) { *os << names_text(c.items); }

class UltimateList : public testing::TestWithParam<UltimateCase> {};

// Duplicates are judged on the canonical name, not on the raw text, so items must be resolved
// before they are compared. Order matters in the comparison: the same names in another sequence
// fail.
TEST_P(UltimateList, CanonicalNamesWithoutDuplicatesInFirstSeenOrder) {
  EXPECT_EQ(resolve_ultimate_modes(GetParam().items), GetParam().expected);
}

// In the fourth row " static" becomes static12 and "1&2" becomes "First and second"; "Static 1&2"
// and "first second" then repeat those two names and are skipped. A list of nothing but unusable
// items ends up empty rather than falling back to "ftw".
INSTANTIATE_TEST_SUITE_P(Table, UltimateList, testing::Values(
    UltimateCase{{}, {}},
    UltimateCase{{"slut", "Slut ", "SLUT", "rarest", "ultimate", ""}, {"slut", "rarest"}},
    UltimateCase{{"static 1&3", "slut", "rarest"}, {"static13", "slut", "rarest"}},
    UltimateCase{{" static", "1&2", "Static 1&2", "first second"}, {"static12", "First and second"}},
    UltimateCase{{"ultimate", "nonsense", " "}, {}},
    UltimateCase{{"plague", " ftw", "reverse", "plague"}, {"plague", "ftw", "reverse_slut"}}));

// The mode is expected in the canonical form that resolve_mode returns, since raw "Ultimate" is
// refused. The list is checked too: when resolving drops each item, the resulting empty list
// leaves the ultimate mode disabled.
TEST(UltimateEnabled, NeedsTheUltimateModeAndAListedMode) {
  EXPECT_TRUE(ultimate_enabled("ultimate", {"slut"}));
  EXPECT_FALSE(ultimate_enabled("ultimate", {}));
  EXPECT_FALSE(ultimate_enabled("ftw", {"slut"}));
  EXPECT_FALSE(ultimate_enabled("Ultimate", {"slut"}));  // compared exactly
}

// The exact text is fixed here: single quotes around each name, a comma and one space between
// names, and "[]" for an empty list.
TEST(NamesText, PrintsAsTheInterpreterPrintsAListOfStrings) {
  EXPECT_EQ(names_text({}), "[]");
  EXPECT_EQ(names_text({"slut"}), "['slut']");
  EXPECT_EQ(names_text({"First and Third", "rarest"}), "['First and Third', 'rarest']");
}

}  // namespace
}  // namespace kelvane
