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
    if (StrToInt(text) < minimum) text = replacement;
}

void ApplyClamp(TGallerySettings& settings, const NumericClamp& clamp) {
    ApplyClamp(settings.*clamp.field, clamp.minimum, clamp.replacement);
}

namespace {

using S = TGallerySettings;

const TextSettingRule kTextSettings[] = {
    {"HeadFile", &S::HeadFile, limits::Path, nullptr},
    {"FootFile", &S::FootFile, limits::Path, nullptr},
    {"DirFile", &S::DirFile, limits::Path, nullptr},
    {"PicDir", &S::PicDir, limits::Path, nullptr},
    {"ThumbWidth", &S::ThumbWidth, limits::ThumbWidth, ThumbWidthKeyPress},
    {"ThumbHeight", &S::ThumbHeight, limits::ThumbHeight, ThumbWidthKeyPress},
    {"TextBoxHeight", &S::TextBoxHeight, limits::TextBoxHeight, ThumbWidthKeyPress},
    {"TextFontSize", &S::TextFontSize, limits::TextFontSize, ThumbWidthKeyPress},
    {"ThumbLine", &S::ThumbLine, limits::ThumbLine, ThumbWidthKeyPress},
    {"RowsPerPage", &S::RowsPerPage, limits::RowsPerPage, ThumbWidthKeyPress},
    {"JQuality", &S::JQuality, limits::JQuality, ThumbWidthKeyPress},
    {"PictureEdit", &S::PictureEdit, limits::Template, nullptr},
    {"TextBoxEdit", &S::TextBoxEdit, limits::Template, nullptr},
    {"PicEmptyEdit", &S::PicEmptyEdit, limits::Template, nullptr},
    {"TextEmptyEdit", &S::TextEmptyEdit, limits::Template, nullptr},
    {"PicRezEdit", &S::PicRezEdit, limits::Template, nullptr},
    {"PicSizeEdit", &S::PicSizeEdit, limits::Template, nullptr},
    {"BlockStart", &S::BlockStart, limits::Template, nullptr},
    {"BlockSep", &S::BlockSep, limits::Template, nullptr},
    {"BlockEnd", &S::BlockEnd, limits::Template, nullptr},
    {"HTMLImageLinkEdit", &S::HTMLImageLinkEdit, limits::Template, nullptr},
    {"HTMLBaseName", &S::HTMLBaseName, limits::Name, HTMLBaseNameKeyPress},
    {"HTMLDigits", &S::HTMLDigits, limits::HTMLDigits, HTMLDigitsKeyPress},
    {"ThumbDir", &S::ThumbDir, limits::Name, HTMLBaseNameKeyPress},
    {"HTMLFileHeader", &S::HTMLFileHeader, limits::Path, nullptr},
    {"HTMLFileFooter", &S::HTMLFileFooter, limits::Path, nullptr},
    {"JEQuality", &S::JEQuality, limits::JEQuality, BrokenThumbSizeKeyPress},
    {"BrokenThumbSize", &S::BrokenThumbSize, limits::BrokenThumbSize, BrokenThumbSizeKeyPress},
};

const ChoiceSettingRule kChoiceSettings[] = {
    {"SQuality", &S::SQuality, static_cast<int32_t>(kSQualityItems.size())},
    {"TextBoxCase", &S::TextBoxCase, static_cast<int32_t>(kTextBoxCaseItems.size())},
    {"SEQuality", &S::SEQuality, static_cast<int32_t>(kSEQualityItems.size())},
};

const FlagSettingRule kFlagSettings[] = {
    {"IncludeRes", &S::IncludeRes}, {"IncludeSize", &S::IncludeSize},
    {"PJPEG", &S::PJPEG},           {"OWriteExisting", &S::OWriteExisting},
    {"InsertPage", &S::InsertPage}, {"UseDirList", &S::UseDirList},
    {"MoveBroken", &S::MoveBroken}, {"LinkToHTML", &S::LinkToHTML},
    {"ExtEnabled", &S::ExtEnabled}, {"SaveBrokenThumbs", &S::SaveBrokenThumbs},
    {"VisConv", &S::VisConv},
};

template <class Rule, size_t N>
const Rule* FindNamed(const Rule (&rules)[N], std::string_view name) {
    for (const Rule& rule : rules) {
        if (name == rule.name) return &rule;
    }
    return nullptr;
}

}  // namespace

bool TextSettingAccepts(const TextSettingRule& rule, const std::string& value) {
    if (value.size() > rule.limit || value.find('\0') != std::string::npos) return false;
    if (rule.filter == nullptr) return true;
    for (const char c : value)
        if (!rule.filter(c)) return false;
    return true;
}

std::span<const TextSettingRule> TextSettingRules() { return kTextSettings; }
std::span<const ChoiceSettingRule> ChoiceSettingRules() { return kChoiceSettings; }
std::span<const FlagSettingRule> FlagSettingRules() { return kFlagSettings; }

const TextSettingRule* FindTextSetting(std::string_view name) { return FindNamed(kTextSettings, name); }
const ChoiceSettingRule* FindChoiceSetting(std::string_view name) { return FindNamed(kChoiceSettings, name); }
const FlagSettingRule* FindFlagSetting(std::string_view name) { return FindNamed(kFlagSettings, name); }

const NumericClamp* FindClamp(std::string_view name) {
    for (const NumericClamp& clamp : kRunClamps) {
        if (name == clamp.name) return &clamp;
    }
    return name == kBrokenThumbSizeClamp.name ? &kBrokenThumbSizeClamp : nullptr;
}

}  // namespace vellumar
