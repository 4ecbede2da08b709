/*
 * Holds the checks on text settings: filters that judge one character, a test of a whole value
 * against a rule's limit and filter, and lower bounds for numeric text. The bounds sit in tables
 * that pair a member pointer with a minimum and a replacement, so one function can clamp each
 * field they name. FindClamp reaches the same tables by setting name.
 */
#include "model/settings.h"

#include <cstring>

#include "base/text.h"

namespace vellumar {

namespace {

constexpr char kBackspace = 8;

bool DigitOrBackspace(char c) { return (c >= '0' && c <= '9') || c == kBackspace; }

}  // namespace

bool ThumbWidthKeyPress(char c) { return DigitOrBackspace(c); }
bool HTMLDigitsKeyPress(char c) { return DigitOrBackspace(c); }
bool BrokenThumbSizeKeyPress(char c) { return DigitOrBackspace(c); }

bool HTMLBaseNameKeyPress(char c) {
    // These would break the page and thumbnail file names built from the field.
    static constexpr char kRejected[] = "\"*./:;<>?\\|";
    // strchr would also match the NUL that ends the list, so NUL is tested first and passes here;
    // TextSettingAccepts refuses it on its own.
    return c == '\0' || std::strchr(kRejected, c) == nullptr;
}

const std::array<NumericClamp, 7> kRunClamps = {{
    {"ThumbWidth", &TGallerySettings::ThumbWidth, 32, "32"},
    {"ThumbHeight", &TGallerySettings::ThumbHeight, 32, "32"},
    {"TextBoxHeight", &TGallerySettings::TextBoxHeight, 4, "4"},
    {"TextFontSize", &TGallerySettings::TextFontSize, 1, "1"},
    {"ThumbLine", &TGallerySettings::ThumbLine, 1, "1"},
    {"RowsPerPage", &TGallerySettings::RowsPerPage, 1, "1"},
    {"JQuality", &TGallerySettings::JQuality, 1, "1"},
}};

const NumericClamp kBrokenThumbSizeClamp = {"BrokenThumbSize", &TGallerySettings::BrokenThumbSize, 230,
                                            "230"};

void ApplyClamp(std::string& text, int32_t minimum, const char* replacement) {
    // A number at or above the minimum keeps its text: with minimum 32, "20" becomes "32" and
    // "100" stays.
    if (StrToInt(text) < minimum) text = replacement;
}

void ApplyClamp(TGallerySettings& settings, const NumericClamp& clamp) {
    ApplyClamp(settings.*clamp.field, clamp.minimum, clamp.replacement);
}

bool TextSettingAccepts(const TextSettingRule& rule, const std::string& value) {
    if (value.size() > rule.limit || value.find('\0') != std::string::npos) return false;
    if (rule.filter == nullptr) return true;
    for (const char c : value)
        if (!rule.filter(c)) return false;
    return true;
}

const NumericClamp* FindClamp(std::string_view name) {
    for (const NumericClamp& clamp : kRunClamps) {
        if (name == clamp.name) return &clamp;
    }
    return name == kBrokenThumbSizeClamp.name ? &kBrokenThumbSizeClamp : nullptr;
}

}  // namespace vellumar
