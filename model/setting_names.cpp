#include "model/setting_names.h"

#include "base/errors.h"
#include "base/text.h"

namespace vellumar {

namespace {

// The drop-downs' item texts, by setting name.
struct ChoiceItems {
    const char* name;
    const char* const* items;
};
const ChoiceItems kChoiceItems[] = {
    {"SQuality", kSQualityItems.data()},
    {"TextBoxCase", kTextBoxCaseItems.data()},
    {"SEQuality", kSEQualityItems.data()},
};

const char* const* ItemsOf(const char* name) {
    for (const ChoiceItems& c : kChoiceItems)
        if (std::string_view(c.name) == name) return c.items;
    return nullptr;
}

// The rules of the settings model, seen one setting at a time.
std::vector<SettingName> MakeNames() {
    std::vector<SettingName> names;
    for (const TextSettingRule& rule : TextSettingRules()) {
        SettingName s{rule.name, SettingKind::Text};
        s.text = rule.member;
        s.limit = rule.limit;
        s.keyPress = rule.filter;
        s.clamp = FindClamp(rule.name);
        names.push_back(s);
    }
    for (const ChoiceSettingRule& rule : ChoiceSettingRules()) {
        SettingName s{rule.name, SettingKind::Choice};
        s.choice = rule.member;
        s.items = ItemsOf(rule.name);
        s.itemCount = static_cast<size_t>(rule.items);
        names.push_back(s);
    }
    for (const FlagSettingRule& rule : FlagSettingRules()) {
        SettingName s{rule.name, SettingKind::Flag};
        s.flag = rule.member;
        names.push_back(s);
    }
    return names;
}

bool IsDigitsFilter(const SettingName& s) {
    return s.keyPress == ThumbWidthKeyPress || s.keyPress == HTMLDigitsKeyPress ||
           s.keyPress == BrokenThumbSizeKeyPress;
}

std::optional<bool> ParseFlag(const std::string& value) {
    const std::string v = ToLowerAscii(value);
    if (v == "on" || v == "yes" || v == "true" || v == "1") return true;
    if (v == "off" || v == "no" || v == "false" || v == "0") return false;
    return std::nullopt;
}

std::optional<int32_t> ParseChoice(const SettingName& s, const std::string& value) {
    for (size_t i = 0; i < s.itemCount; ++i)
        if (ToLowerAscii(value) == ToLowerAscii(s.items[i])) return static_cast<int32_t>(i);
    if (value.empty() || value.size() > 2) return std::nullopt;
    int32_t index = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + (c - '0');
    }
    if (static_cast<size_t>(index) >= s.itemCount) return std::nullopt;
    return index;
}

// A text a line edit could hold: no line breaks or other control characters.
bool IsOneLine(const std::string& value) {
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

bool PassesFilter(const SettingName& s, const std::string& value) {
    if (s.keyPress == nullptr) return true;
    for (char c : value)
        if (!s.keyPress(c) || c == 8) return false;
    return true;
}

}  // namespace

const std::vector<SettingName>& SettingNames() {
    static const std::vector<SettingName> names = MakeNames();
    return names;
}

const SettingName* FindSetting(std::string_view name) {
    const std::string folded = ToLowerAscii(name);
    for (const SettingName& s : SettingNames())
        if (ToLowerAscii(s.name) == folded) return &s;
    return nullptr;
}

std::string AcceptedValues(const SettingName& s) {
    switch (s.kind) {
        case SettingKind::Flag:
            return "on or off (also yes/no, true/false, 1/0)";
        case SettingKind::Choice: {
            std::string text = "0 to " + std::to_string(s.itemCount - 1) + " or an item:";
            for (size_t i = 0; i < s.itemCount; ++i) text += std::string(i == 0 ? " " : ", ") + s.items[i];
            return text;
        }
        case SettingKind::Text:
            break;
    }
    if (IsDigitsFilter(s)) {
        std::string text = "1 to " + std::to_string(s.limit) + " digits";
        if (s.clamp != nullptr)
            text +=
                " (below " + std::to_string(s.clamp->minimum) + " it becomes " + s.clamp->replacement + ")";
        return text;
    }
    std::string text = "one line of at most " + std::to_string(s.limit) + " bytes";
    if (s.keyPress == HTMLBaseNameKeyPress) text += " without any of \" * . / : ; < > ? \\ |";
    return text;
}

std::optional<std::string> SetSetting(TGallerySettings& settings, const SettingName& s,
                                      const std::string& value) {
    const std::string shown = IsOneLine(value) ? "\"" + value + "\"" : "a value with control characters";
    const std::string refusal = std::string(s.name) + " accepts " + AcceptedValues(s) + ", not " + shown;
    switch (s.kind) {
        case SettingKind::Flag: {
            const std::optional<bool> on = ParseFlag(value);
            if (!on) return refusal;
            settings.*s.flag = *on;
            return std::nullopt;
        }
        case SettingKind::Choice: {
            const std::optional<int32_t> index = ParseChoice(s, value);
            if (!index) return refusal;
            settings.*s.choice = *index;
            return std::nullopt;
        }
        case SettingKind::Text:
            break;
    }
    if (value.size() > s.limit || !IsOneLine(value) || !PassesFilter(s, value)) return refusal;
    if (IsDigitsFilter(s) && value.empty()) return refusal;
    std::string text = value;
    if (s.clamp != nullptr) {
        try {
            ApplyClamp(text, s.clamp->minimum, s.clamp->replacement);
        } catch (const ConversionError&) {
            return refusal;
        }
    }
    settings.*s.text = text;
    return std::nullopt;
}

std::string SettingValue(const TGallerySettings& settings, const SettingName& s) {
    switch (s.kind) {
        case SettingKind::Flag:
            return settings.*s.flag ? "on" : "off";
        case SettingKind::Choice:
            return std::to_string(settings.*s.choice);
        case SettingKind::Text:
            break;
    }
    return settings.*s.text;
}

}  // namespace vellumar
