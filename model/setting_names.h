// Every setting of TGallerySettings by its name, as text: the rules of the
// settings model (the text fields' length limit and character filter, the
// lower bound applied when a numeric field is left, the drop-downs' items, the
// check boxes) applied to a value given as text. Settings given by name (the
// batch program's "--set NAME=VALUE") are held to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.h"

namespace vellumar {

enum class SettingKind { Text, Choice, Flag };

struct SettingName {
    const char* name;  // the member's name, e.g. "ThumbWidth"
    SettingKind kind;
    // Text: the field, its length limit in bytes, its character filter (null:
    // any character), and its clamp (null: none).
    std::string TGallerySettings::*text = nullptr;
    size_t limit = 0;
    bool (*keyPress)(char) = nullptr;
    const NumericClamp* clamp = nullptr;
    // Choice: the index and the drop-down's item texts.
    int32_t TGallerySettings::*choice = nullptr;
    const char* const* items = nullptr;
    size_t itemCount = 0;
    // Flag.
    bool TGallerySettings::*flag = nullptr;
};

// Every setting: the texts, the choices, the flags, each in the order of the record.
const std::vector<SettingName>& SettingNames();

// The setting of that name (A-Z folded), or null.
const SettingName* FindSetting(std::string_view name);

// What the setting accepts, for an error message: "1 to 3 digits",
// "0 to 4 or an item: Average (integer), ...", "on or off (also yes/no, true/false, 1/0)".
std::string AcceptedValues(const SettingName& setting);

// Sets the setting from value as its field would take it. A numeric field's
// clamp is applied, as when the field is left. Returns nothing when it was
// set, else the refusal: "<name> accepts <AcceptedValues>" (the setting is
// left unchanged).
std::optional<std::string> SetSetting(TGallerySettings& settings, const SettingName& setting,
                                      const std::string& value);

// The setting's value as SetSetting takes it back ("on"/"off", the item index).
std::string SettingValue(const TGallerySettings& settings, const SettingName& setting);

}  // namespace vellumar
