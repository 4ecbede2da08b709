/*
 * Checks the rules for text typed into the settings fields at two stages. Key filters judge one
 * character at a time, and clamps judge the finished text when a field is left or a run starts.
 * The clamps are table entries that hold a pointer to the settings member they guard, so one
 * ApplyClamp serves them all. The settings stay strings throughout, which is why both the number
 * and its spelling are checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/errors.h"
#include "app/settings.h"

namespace vellumar {
namespace {

TEST(KeyFilters, DigitFieldsTakeDigitsAndBackspaceOnly) {
    // Goes through all 256 byte values. Where char is signed, codes from 128 up become negative,
    // and the filters must refuse those as well.
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        // Code 8 is backspace; without it a digit could be typed but not taken back.
        const bool expected = (c >= '0' && c <= '9') || code == 8;
        EXPECT_EQ(ThumbWidthKeyPress(c), expected) << "code " << code;
        EXPECT_EQ(HTMLDigitsKeyPress(c), expected) << "code " << code;
        EXPECT_EQ(BrokenThumbSizeKeyPress(c), expected) << "code " << code;
    }
}

TEST(KeyFilters, NameFieldsDropExactlyTheElevenCharacters) {
    const std::string dropped = "\"*./:;<>?\\|";
    ASSERT_EQ(dropped.size(), 11u);
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        // Everything outside the list passes, control characters and bytes above 127 included.
        // Code 0 passes too, because find searches the string's 11 characters and not its
        // terminator.
        const bool expected = dropped.find(c) == std::string::npos;
        EXPECT_EQ(HTMLBaseNameKeyPress(c), expected) << "code " << code;
    }
    EXPECT_TRUE(HTMLBaseNameKeyPress('-'));
    EXPECT_TRUE(HTMLBaseNameKeyPress('='));
    EXPECT_FALSE(HTMLBaseNameKeyPress('.'));
    EXPECT_FALSE(HTMLBaseNameKeyPress(';'));
}

TEST(Clamps, RunClampsInOrderWithTheirMinimums) {
    struct Expected {
        const char* name;
        std::string TGallerySettings::*field;
        int32_t minimum;
        const char* replacement;
    };
    const Expected expected[] = {
        {"ThumbWidth", &TGallerySettings::ThumbWidth, 32, "32"},
        {"ThumbHeight", &TGallerySettings::ThumbHeight, 32, "32"},
        {"TextBoxHeight", &TGallerySettings::TextBoxHeight, 4, "4"},
        {"TextFontSize", &TGallerySettings::TextFontSize, 1, "1"},
        {"ThumbLine", &TGallerySettings::ThumbLine, 1, "1"},
        {"RowsPerPage", &TGallerySettings::RowsPerPage, 1, "1"},
        {"JQuality", &TGallerySettings::JQuality, 1, "1"},
    };
    // Stops the test on a mismatch, since the loop uses one index for both tables.
    ASSERT_EQ(kRunClamps.size(), std::size(expected));
    for (size_t i = 0; i < kRunClamps.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(kRunClamps[i].name, expected[i].name);
        // Compares pointers to members, which catches an entry whose name is right but which
        // guards another field.
        EXPECT_TRUE(kRunClamps[i].field == expected[i].field);
        EXPECT_EQ(kRunClamps[i].minimum, expected[i].minimum);
        EXPECT_STREQ(kRunClamps[i].replacement, expected[i].replacement);
    }
    // This clamp is kept outside kRunClamps, so the loop above does not reach it.
    EXPECT_STREQ(kBrokenThumbSizeClamp.name, "BrokenThumbSize");
    EXPECT_TRUE(kBrokenThumbSizeClamp.field == &TGallerySettings::BrokenThumbSize);
    EXPECT_EQ(kBrokenThumbSizeClamp.minimum, 230);
    EXPECT_STREQ(kBrokenThumbSizeClamp.replacement, "230");
}

// Falls back to the BrokenThumbSize clamp for a name that is not in the table. A misspelt name
// would end up there too, so the test below asserts the name of the clamp it got back.
const NumericClamp& ClampNamed(const std::string& name) {
    for (const NumericClamp& c : kRunClamps)
        if (name == c.name) return c;
    return kBrokenThumbSizeClamp;
}

TEST(Clamps, LeavingAFieldRaisesOnlyTooSmallValues) {
    struct Case {
        const char* clamp;
        const char* typed;
        const char* after;
    };
    // The comparison is by number but a sufficient value keeps its spelling: "05" stays "05",
    // while "0000" is 0 and becomes "1". There is no upper limit, so a JQuality of "150" stays.
    const Case cases[] = {
        {"ThumbWidth", "31", "32"},        {"ThumbWidth", "32", "32"},
        {"ThumbWidth", "999", "999"},      {"ThumbWidth", "-5", "32"},
        {"ThumbHeight", "0", "32"},        {"ThumbLine", "05", "05"},
        {"ThumbLine", "0", "1"},           {"JQuality", "0", "1"},
        {"JQuality", "150", "150"},        {"TextBoxHeight", "3", "4"},
        {"TextBoxHeight", "004", "004"},   {"TextFontSize", "0", "1"},
        {"RowsPerPage", "0000", "1"},      {"BrokenThumbSize", "229", "230"},
        {"BrokenThumbSize", "250", "250"}, {"BrokenThumbSize", "0230", "0230"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clamp) + " " + c.typed);
        const NumericClamp& clamp = ClampNamed(c.clamp);
        ASSERT_STREQ(clamp.name, c.clamp);
        TGallerySettings settings;
        settings.*clamp.field = c.typed;
        // Taken with the typed text already in place. Once the clamped field is put back to that
        // text, the whole structure must equal this copy.
        const TGallerySettings before = settings;
        ApplyClamp(settings, clamp);
        EXPECT_EQ(settings.*clamp.field, c.after);
        // Nothing but the clamped field changes.
        settings.*clamp.field = c.typed;
        EXPECT_EQ(settings, before);
    }
}

// A leading space, trailing letters and an empty field are errors and not zero: the minimum is not
// filled in, and the field keeps what was typed.
TEST(Clamps, TextThatIsNoNumberFailsAndStays) {
    for (const char* text : {"", " 5", "abc", "3x"}) {
        TGallerySettings settings;
        settings.RowsPerPage = text;
        try {
            ApplyClamp(settings, ClampNamed("RowsPerPage"));
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
        EXPECT_EQ(settings.RowsPerPage, text);
    }
    // The box text is the exception's text with a full stop added, even when the quoted field is
    // empty.
    EXPECT_EQ(ErrorBoxText(ConversionError("").what()), "'' is not a valid integer value.");
}

}  // namespace
}  // namespace vellumar
