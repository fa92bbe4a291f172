/*
 * Checks the 8-bit text helpers on code page 936 text. LowerAnsi and SameBytesAZ treat every byte
 * alike. SameTextAZ folds only Latin letters, character by character, and leaves a double-byte
 * character's second byte as it is. SplitAtSeparators splits with quotes, line breaks and a zero
 * byte taken into account, and it too never takes a second byte for a separator or a quote. The
 * file also checks that RemoveAll matches only at character starts and that integer parsing
 * accepts only a whole, in-range number.
 */
#include <gtest/gtest.h>

#include "AnsiText.h"
#include "Cp936.h"

using Parts = std::vector<std::string>;

TEST(LowerAnsi, ChangesOnlyAToZBytesEvenInsideDoubleByteCharacters)
{
    // Only A–Z are lowered; '[' and '@' sit just beside that range and stay as they are.
    EXPECT_EQ(LowerAnsi("AbZ[@"), "abz[@");
    // The second byte 0x41 of a double-byte character is raised too.
    EXPECT_EQ(LowerAnsi("\x81\x41X"), "\x81\x61x");
    EXPECT_EQ(LowerAnsi(""), "");
}

TEST(SameTextAZ, FoldsOnlyLatinLetters)
{
    EXPECT_TRUE(SameTextAZ("ABC", "abc"));
    // A trailing blank makes the texts differ: nothing is trimmed.
    EXPECT_FALSE(SameTextAZ("abc ", "abc"));
    // Full-width letters are not folded.
    EXPECT_FALSE(SameTextAZ(Utf8ToAnsi("Ａ"), Utf8ToAnsi("ａ")));
    EXPECT_TRUE(SameTextAZ("", ""));
}

TEST(SameTextAZ, LeavesTheSecondByteOfADoubleByteCharacterAsItIs)
{
    // 昇 is 95 4E ("N" as second byte), 昻 is 95 6E ("n"): two names.
    EXPECT_FALSE(SameTextAZ(Utf8ToAnsi("王昇"), Utf8ToAnsi("王昻")));
    // The shared double-byte character stays exact while the Latin letters after it fold.
    EXPECT_TRUE(SameTextAZ(Utf8ToAnsi("王昇Li"), Utf8ToAnsi("王昇LI")));
    EXPECT_TRUE(SameTextAZ(Utf8ToAnsi("a昇B"), Utf8ToAnsi("A昇b")));
    EXPECT_FALSE(SameTextAZ("\x81\x41", "\x81\x61"));
    // A lone lead byte at the end is a character of its own.
    EXPECT_TRUE(SameTextAZ("x\x81", "X\x81"));
}

TEST(SameBytesAZ, FoldsEveryLetterByteEvenInsideDoubleByteCharacters)
{
    // Unlike SameTextAZ, the two different names below compare equal here, because their second
    // bytes are folded as letters.
    EXPECT_TRUE(SameBytesAZ("ABC", "abc"));
    EXPECT_TRUE(SameBytesAZ(Utf8ToAnsi("王昇"), Utf8ToAnsi("王昻")));
    EXPECT_FALSE(SameBytesAZ("abc ", "abc"));
    EXPECT_FALSE(SameBytesAZ(Utf8ToAnsi("Ａ"), Utf8ToAnsi("ａ")));
}

struct SplitCase {
    const char* name;
    std::string text;
    char sep;
    Parts parts;
};

// Lets gtest print a failing parameter by its name instead of as a raw dump of its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitAtSeparatorsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAtSeparatorsTest, GivesTheParts)
{
    const auto& c = GetParam();
    EXPECT_EQ(SplitAtSeparators(c.text, c.sep), c.parts);
}

// Empty parts are never produced: leading, trailing and doubled separators are dropped, and empty
// text gives no parts. Blanks inside parts are kept. A quoted stretch keeps its separators and its
// quote marks. An unclosed quote takes the rest of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAtSeparatorsTest,
    ::testing::Values(
        SplitCase{"Plain", "a=innertext=x", '=', {"a", "innertext", "x"}},
        SplitCase{"Empty", "", '|', {}},
        SplitCase{"LeadingTrailingDoubled", "^^a^^b^", '^', {"a", "b"}},
        SplitCase{"NoSeparator", "abc", '^', {"abc"}},
        SplitCase{"BlanksKept", "a| b |c ", '|', {"a", " b ", "c "}},
        SplitCase{"LineBreaksEndParts", "a|b|c\r\nd", '|', {"a", "b", "c", "d"}},
        SplitCase{"QuotedStretchKeepsSeparator", "a|'x|y'|z", '|', {"a", "'x|y'", "z"}},
        SplitCase{"DoubleQuotesToo", "a|\"x|y\"", '|', {"a", "\"x|y\""}},
        SplitCase{"OtherQuoteInsideIsText", "a|\"it's|x\"|b", '|', {"a", "\"it's|x\"", "b"}},
        SplitCase{"UnclosedQuoteRunsToEnd", "a|b|it's|more", '|', {"a", "b", "it's|more"}},
        SplitCase{"ZeroByteEndsText", std::string("a|b\0|c", 6), '|', {"a", "b"}},
        // 0x81 0x7C is one character whose second byte is the code of "|".
        SplitCase{"SecondByteNeverSeparator", "a|b|\x81\x7C" "c", '|', {"a", "b", "\x81\x7C" "c"}},
        SplitCase{"SecondByteNeverQuote", "x^\x81\x27y^z", '^', {"x", "\x81\x27y", "z"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemoveAll, MatchesOnlyAtCharacterStarts)
{
    EXPECT_EQ(RemoveAll("a b  c", " "), "abc");
    // Matches are taken from the left without overlap: "aa" goes, and the last "a" stays.
    EXPECT_EQ(RemoveAll("aaa", "aa"), "a");
    // Characters A1B1 and B1BE: the second one is removed.
    EXPECT_EQ(RemoveAll("\xA1\xB1\xB1\xBE", "\xB1\xBE"), "\xA1\xB1");
    // Characters A1B1 and BE41: "B1 BE" would begin on a second byte.
    EXPECT_EQ(RemoveAll("\xA1\xB1\xBE\x41", "\xB1\xBE"), "\xA1\xB1\xBE\x41");
    EXPECT_EQ(RemoveAll("", "x"), "");
}

struct IntCase {
    const char* text;
    std::optional<int32_t> value;
};

// An optional sign, leading zeros and hexadecimal with a "$", "x" or "0X" prefix are accepted.
// Blanks, a fraction, missing digits and decimals outside the 32-bit range are all rejected.
// "$FFFFFFFF" gives -1, so hexadecimal is taken as a 32-bit pattern, while "2147483648" fails.
TEST(TryStrToInt, WholeTextMustBeOneInteger)
{
    const IntCase cases[] = {
        {"25", 25},       {"+7", 7},          {"-12", -12},        {"025", 25},
        {"$1F", 31},      {"x10", 16},        {"0X10", 16},        {"-$10", -16},
        {"2147483647", INT32_MAX},            {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},         {"99999999999", std::nullopt},
        {"", std::nullopt},  {"-", std::nullopt}, {"25.5", std::nullopt},
        {" 25", std::nullopt}, {"25 ", std::nullopt}, {"abc", std::nullopt},
        {"$", std::nullopt}, {"0x", std::nullopt}, {"$FFFFFFFF", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TryStrToInt(c.text), c.value) << '"' << c.text << '"';
    // StrToIntDef gives the default when the text is no integer.
    EXPECT_EQ(StrToIntDef("abc", 99999), 99999);
}
