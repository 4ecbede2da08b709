/*
 * Pins down the text helpers at their limits: integer conversion, cutting UTF-8 by bytes, ASCII
 * case change and error texts. Conversion either gives a value or throws with the offending text
 * quoted; the other helpers return a new string.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/text.h"

namespace vellumar {
namespace {

TEST(StrToInt, ConvertsSignedDecimalThatFitsIn32Bits) {
    // Leading zeros neither switch to octal, so "075" is 75, nor count towards a length limit. The
    // smallest value is written as a subtraction because 2147483648 alone does not fit a 32-bit
    // int.
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},
        {"05", 5},
        {"075", 75},
        {"+7", 7},
        {"-12", -12},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"00000000000000000000012", 12},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(StrToInt(text), value) << text;
}

TEST(StrToInt, RejectsEverythingElseWithTheFieldText) {
    // 2147483648 and -2147483649 lie one step outside the range and must fail, not wrap around.
    const char* cases[] = {"",     " ",   " 5",    "5 ",          "abc",         "1a",
                           "+",    "-",   "+-1",   "2147483648",  "-2147483649", "99999999999999999999",
                           "0x10", "1.5", "1,000", "\xEF\xBC\x91" /* fullwidth one */};
    for (const char* text : cases) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(Utf8Prefix, NeverSplitsACharacter) {
    struct Case {
        const char* text;
        size_t max;
        const char* expected;
    };
    // The limit counts bytes. Cutting the three-byte sign at 2 would leave half a character, so
    // the cut moves back to its start and the result is empty; "x" plus that sign fits exactly in
    // 4.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"a\xC3\xA9", 2, "a"},  // é is two bytes
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE2\x82\xAC", 2, ""},  // € is three bytes
        {"x\xE2\x82\xAC"
         "y",
         4, "x\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80"
         "z",
         3, ""},  // four-byte sequence
        {"\xF0\x9F\x98\x80"
         "z",
         4, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8Prefix(c.text, c.max), c.expected) << c.text << " / " << c.max;
}

TEST(CaseChange, TouchesOnlyAsciiLetters) {
    // The characters @ [ ` { sit directly beside the letter ranges in ASCII, so a range that is
    // off by one would change them. The two bytes at the end are a non-ASCII letter that must stay
    // as it is.
    EXPECT_EQ(ToLowerAscii("AbZ_09@[`{\xC3\x84"), "abz_09@[`{\xC3\x84");
    EXPECT_EQ(ToUpperAscii("aBz_09@[`{\xC3\xA4"), "ABZ_09@[`{\xC3\xA4");
}

TEST(Errors, TextsAsTheUserSeesThem) {
    EXPECT_EQ(std::string(ReadError().what()), "Read beyond end of file");
    EXPECT_EQ(ErrorBoxText(ReadError().what()), "Read beyond end of file.");
    // The full stop is added only where the text does not already end in one.
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText("x"), "x.");
    const std::string io = InOutError("create", "/p/x.html", ENOSPC).what();
    EXPECT_NE(io.find("/p/x.html"), std::string::npos);
    EXPECT_NE(io.find("create"), std::string::npos);
    EXPECT_NE(io.find(std::strerror(ENOSPC)), std::string::npos);
}

}  // namespace
}  // namespace vellumar
