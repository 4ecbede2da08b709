// The settings schema: every setting of TGallerySettings in ONE table
// (Schema() in setting_names.cpp), by the name "--set NAME=VALUE" takes. Each
// row gives the setting's kind, the member it reaches, its limits, where the
// configuration file keeps it, whether a theme may set it, and one line about
// it. Its default is never written down: it is the member's value in a
// default TGallerySettings. Everything that names settings reads this table:
// --set and its errors, "vellumar-batch --list-settings", the settings
// section of the manual page and of the README (checked against the table by
// a test), the window's bindings (TextSettingRules() and the like in
// settings.h), the configuration file's settings block and themes.
//
// Adding a setting takes two steps:
//   1. the member, with its default, in TGallerySettings (model/settings.h);
//   2. one row at the end of the table (Schema() in setting_names.cpp),
//      with Store::Block, e.g.
//        Flag("Recursive", &S::Recursive, Store::Block, Theme::No,
//             "Run the sub-directories of every picture directory too"),
//        Number("Columns", &S::Columns, 1, 12, Store::Block, Theme::May, "..."),
//        Choice("SortOrder", &S::SortOrder, kSortOrderItems, Store::Block, ...),
//        Text("SiteDir", &S::SiteDir, limits::Path, nullptr, Store::Block, ...),
//      (a Choice's items: a std::array<const char*, N> beside the member;
//      a Text's character filter: nullptr for any, or one of settings.h).
//      Theme::May lets a theme's templates.txt give it.
//   3. scripts/update-settings-docs.sh, for the manual page and the README.
// Nothing else: --set, --list-settings, the settings block, themes and the
// documentation test follow the table.
// Store::Layout is only for the settings of the configuration file's
// 4268-byte layout (config/config_file.cpp); every new setting is
// Store::Block, saved in the block after the layout when it differs from
// its default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.h"

namespace vellumar {

enum class SettingKind {
    Text,    // a std::string field: a line of at most `limit` bytes through `keyPress`
    Choice,  // an int32_t item index of a drop-down
    Flag,    // a bool
    Number,  // an int32_t from `minimum` to `maximum`
};

// Where the configuration file keeps a setting.
enum class SettingStore {
    Layout,  // the 4268-byte layout an older program reads
    Block,   // the settings block after it (name=value entries)
};

struct SettingName {
    const char* name;  // the member's name, e.g. "ThumbWidth"
    SettingKind kind;
    SettingStore store = SettingStore::Layout;
    bool themeMaySet = false;  // a theme's templates.txt may give it
    const char* about = "";    // one line for --list-settings and the manuals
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
    // Number.
    int32_t TGallerySettings::*number = nullptr;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

// Every setting, in the order of the table: the layout's texts, choices and
// flags in the order of the record, then the block's settings.
std::span<const SettingName> SettingNames();

// The setting of that name (A-Z folded), or null.
const SettingName* FindSetting(std::string_view name);
// The setting of exactly that name, or null.
const SettingName* FindSettingExactly(std::string_view name);

// The names nearest to a name that is no setting (by edits, A-Z folded),
// nearest first: at most `count`, none that shares too little with it.
std::vector<std::string> ClosestSettingNames(std::string_view name, size_t count = 3);

// "text", "number text" (a text field of digits), "choice", "flag", "number".
const char* KindName(const SettingName& setting);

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

// The setting's value as the settings block stores it: as SettingValue, but
// a choice as its item's text, so that the block does not depend on the
// items' order. SetSetting takes it back.
std::string StoredSettingValue(const TGallerySettings& settings, const SettingName& setting);

// Copies the one setting from one record to another.
void CopySetting(const TGallerySettings& from, TGallerySettings& to, const SettingName& setting);

// The value of the setting in a default TGallerySettings, as SettingValue gives it.
std::string DefaultSettingValue(const SettingName& setting);

}  // namespace vellumar
