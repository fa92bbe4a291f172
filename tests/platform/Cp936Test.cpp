#include <gtest/gtest.h>

#include "Cp936.h"

TEST(Cp936, RoundTripsChineseText)
{
    const std::u16string wide = u"课程学习区 abc";
    std::string ansi = WideToAnsi(wide);
    // Five double-byte characters, a blank and three letters.
    EXPECT_EQ(ansi.size(), 5u * 2 + 4);
    EXPECT_EQ(AnsiToWide(ansi), wide);
    EXPECT_EQ(Utf8ToAnsi("课程学习区 abc"), ansi);
    EXPECT_EQ(AnsiToUtf8(ansi), "课程学习区 abc");
}

TEST(Cp936, KnownBytes)
{
    // "学" is B1 E0 in GBK; the euro sign is 80 in code page 936.
    EXPECT_EQ(WideToAnsi(u"学"), "\xD1\xA7");
    EXPECT_EQ(WideToAnsi(u"\u20AC"), "\x80");
}

TEST(Cp936, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    // A Korean syllable and an emoji (a surrogate pair) are not in the code page.
    EXPECT_EQ(WideToAnsi(u"a\uAC00b"), "a?b");
    EXPECT_EQ(WideToAnsi(u"a\U0001F600b"), "a?b");
    // A lone surrogate is no character either.
    EXPECT_EQ(WideToAnsi(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
}

TEST(Cp936, InvalidBytesBecomeQuestionMarks)
{
    EXPECT_EQ(AnsiToWide(std::string("a\xFF", 2)), u"a?");
    EXPECT_EQ(AnsiToWide(""), u"");
    EXPECT_EQ(WideToAnsi(u""), "");
}
