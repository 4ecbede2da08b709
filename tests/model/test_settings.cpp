/*
 * Pins down the rules for settings edited as text: which keys a field accepts, how a too small
 * number is raised to its minimum, and how rules are found by name. Settings are strings, so a
 * clamp converts the text, compares the number and replaces the text only when it is too small.
 * The tests reach fields through the member pointer that a clamp or rule carries, which lets one
 * loop serve many fields. kBrokenThumbSizeClamp stands apart from the kRunClamps table and is
 * therefore checked separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "model/settings.h"

namespace vellumar {
namespace {

TEST(KeyFilters, DigitFieldsTakeDigitsAndBackspaceOnly) {
    // Every byte value is tried. Where char is signed, codes from 128 up become negative and must
    // be refused like any other non-digit.
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        const bool expected = (c >= '0' && c <= '9') || code == 8;
        EXPECT_EQ(ThumbWidthKeyPress(c), expected) << "code " << code;
        EXPECT_EQ(HTMLDigitsKeyPress(c), expected) << "code " << code;
        EXPECT_EQ(BrokenThumbSizeKeyPress(c), expected) << "code " << code;
    }
}

TEST(KeyFilters, NameFieldsDropExactlyTheElevenCharacters) {
    const std::string dropped = "\"*./:;<>?\\|";
    // Guards the literal above: the escaped quote and the escaped backslash each count as one
    // character.
    ASSERT_EQ(dropped.size(), 11u);
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        // std::string::find looks at the eleven characters only, not at a terminator, so code 0 is
        // expected to be accepted, as are control characters such as backspace.
        const bool expected = dropped.find(c) == std::string::npos;
        EXPECT_EQ(HTMLBaseNameKeyPress(c), expected) << "code " << code;
    }
    EXPECT_TRUE(HTMLBaseNameKeyPress('-'));
    EXPECT_TRUE(HTMLBaseNameKeyPress('='));
    EXPECT_FALSE(HTMLBaseNameKeyPress('.'));
    EXPECT_FALSE(HTMLBaseNameKeyPress(';'));
}

TEST(Clamps, RunClampsApplyInOrderUntilOneFails) {
    // A run applies the seven clamps one after the other; those before a
    // failing conversion keep their effect, those after it are not applied.
    TGallerySettings s;
    // The six fields start below their minimum, so a field still reading "0" after the run shows
    // that its clamp was not reached.
    for (std::string TGallerySettings::*field :
         {&TGallerySettings::ThumbWidth, &TGallerySettings::ThumbHeight, &TGallerySettings::TextBoxHeight,
          &TGallerySettings::TextFontSize, &TGallerySettings::RowsPerPage, &TGallerySettings::JQuality})
        s.*field = "0";
    // ThumbLine comes fifth in the order: four clamps run before it fails, while RowsPerPage and
    // JQuality come after it.
    s.ThumbLine = "x";
    try {
        for (const NumericClamp& clamp : kRunClamps) ApplyClamp(s, clamp);
        FAIL() << "ThumbLine x converted";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
    EXPECT_EQ(s.ThumbWidth, "32");
    EXPECT_EQ(s.ThumbHeight, "32");
    EXPECT_EQ(s.TextBoxHeight, "4");
    EXPECT_EQ(s.TextFontSize, "1");
    EXPECT_EQ(s.ThumbLine, "x");
    EXPECT_EQ(s.RowsPerPage, "0");
    EXPECT_EQ(s.JQuality, "0");

    // With the text repaired, a second run starts again from the first clamp. The four fields
    // already at their minimum stay there and the last three are raised.
    s.ThumbLine = "0";
    for (const NumericClamp& clamp : kRunClamps) ApplyClamp(s, clamp);
    EXPECT_EQ(s.ThumbLine, "1");
    EXPECT_EQ(s.RowsPerPage, "1");
    EXPECT_EQ(s.JQuality, "1");
    EXPECT_EQ(s.BrokenThumbSize, "250");  // only the Options dialog's OK clamps it
}

// Any name missing from kRunClamps yields the BrokenThumbSize clamp, so a misspelt name is not
// reported here; callers that need certainty compare the clamp's own name. The result refers to
// the table entry itself, not to a copy.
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
    // Only the numeric value decides. "004" equals the minimum 4 and keeps its zeros, "0000" is 0
    // and is rewritten as "1", and "150" for JQuality stays because a clamp has no upper bound.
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
        // Catches a name in the table above that fell through to the fallback clamp.
        ASSERT_STREQ(clamp.name, c.clamp);
        TGallerySettings settings;
        settings.*clamp.field = c.typed;
        // Taken after the typed text was set, so the only difference a clamp may make is in its
        // own field.
        const TGallerySettings before = settings;
        ApplyClamp(settings, clamp);
        EXPECT_EQ(settings.*clamp.field, c.after);
        // Nothing but the clamped field changes.
        settings.*clamp.field = c.typed;
        EXPECT_EQ(settings, before);
    }
}

TEST(Clamps, TextThatIsNoNumberFailsAndStays) {
    // The whole text has to be a number: empty text, a leading blank and trailing letters all
    // fail, and the field keeps what was typed.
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
    // The message box text is the exception's message with a full stop added.
    EXPECT_EQ(ErrorBoxText(ConversionError("").what()), "'' is not a valid integer value.");
}

TEST(SettingRules, FoundByNameWithTheirLimitsFiltersAndClamps) {
    const TextSettingRule* width = FindTextSetting("ThumbWidth");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->member, &TGallerySettings::ThumbWidth);
    EXPECT_EQ(width->limit, limits::ThumbWidth);
    // A null filter marks a setting that takes any key, as PictureEdit does below, so callers have
    // to test it before calling.
    ASSERT_NE(width->filter, nullptr);
    EXPECT_FALSE(width->filter('a'));
    const TextSettingRule* base = FindTextSetting("HTMLBaseName");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->limit, limits::Name);
    EXPECT_FALSE(base->filter('.'));
    EXPECT_EQ(FindTextSetting("PictureEdit")->filter, nullptr);
    EXPECT_EQ(FindTextSetting("SQuality"), nullptr);  // a choice, not a text
    // Names are matched with their case.
    EXPECT_EQ(FindTextSetting("thumbwidth"), nullptr);
    ASSERT_NE(FindChoiceSetting("SEQuality"), nullptr);
    EXPECT_EQ(FindChoiceSetting("SEQuality")->items, 4);
    EXPECT_EQ(FindFlagSetting("UseDirList")->member, &TGallerySettings::UseDirList);
    EXPECT_EQ(FindFlagSetting("JQuality"), nullptr);

    // Addresses are compared, so the lookup must hand out the clamp object itself and not an equal
    // copy.
    EXPECT_EQ(FindClamp("BrokenThumbSize"), &kBrokenThumbSizeClamp);
    EXPECT_EQ(FindClamp("JEQuality"), nullptr);
    EXPECT_EQ(FindClamp("PicDir"), nullptr);
    // Each clamp is found by its name and works on the text setting of that name.
    for (const NumericClamp& clamp : kRunClamps) {
        SCOPED_TRACE(clamp.name);
        EXPECT_EQ(FindClamp(clamp.name), &clamp);
        ASSERT_NE(FindTextSetting(clamp.name), nullptr);
        EXPECT_EQ(FindTextSetting(clamp.name)->member, clamp.field);
    }
    EXPECT_EQ(FindTextSetting("BrokenThumbSize")->member, kBrokenThumbSizeClamp.field);
}

}  // namespace
}  // namespace vellumar
