#include "config/config_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/text.h"
#include "config/settings_block.h"
#include "model/message_boxes.h"
#include "model/settings.h"

namespace vellumar {

namespace {

using S = TGallerySettings;

// Where each setting lives, as file offsets. Every byte not covered by these
// tables (the gap after HTMLBaseName, the last byte) is zero padding.
struct TextField {
    size_t offset;
    size_t capacity;  // the field is capacity + 1 bytes: a length byte, then the text
    std::string S::*member;
};
struct IntegerField {
    size_t offset;
    std::string S::*member;  // held as decimal text
};
struct ChoiceField {
    size_t offset;
    int32_t items;  // valid indexes are 0 to items - 1; anything else means "none selected"
    int32_t S::*member;
};
struct FlagField {
    size_t offset;
    bool S::*member;
};

constexpr size_t kPath = 255;
constexpr size_t kName = 50;

const std::array<TextField, 18> kTexts = {{
    {4, kPath, &S::HeadFile},
    {260, kPath, &S::FootFile},
    {516, kPath, &S::DirFile},
    {772, kPath, &S::PicDir},
    {1087, kPath, &S::PictureEdit},
    {1343, kPath, &S::TextBoxEdit},
    {1599, kPath, &S::PicEmptyEdit},
    {1855, kPath, &S::TextEmptyEdit},
    {2111, kPath, &S::PicRezEdit},
    {2367, kPath, &S::PicSizeEdit},
    {2623, kPath, &S::BlockStart},
    {2879, kPath, &S::BlockSep},
    {3135, kPath, &S::BlockEnd},
    {3391, kPath, &S::HTMLImageLinkEdit},
    {3647, kName, &S::HTMLBaseName},
    {3704, kName, &S::ThumbDir},
    {3755, kPath, &S::HTMLFileHeader},
    {4011, kPath, &S::HTMLFileFooter},
}};

// In the order a save converts them, so the first bad field is the one reported.
const std::array<IntegerField, 10> kIntegers = {{
    {1028, &S::BrokenThumbSize},
    {1032, &S::ThumbWidth},
    {1036, &S::ThumbHeight},
    {1040, &S::TextBoxHeight},
    {1044, &S::TextFontSize},
    {1048, &S::ThumbLine},
    {1052, &S::RowsPerPage},
    {1056, &S::JQuality},
    {1060, &S::JEQuality},
    {3700, &S::HTMLDigits},
}};

const std::array<ChoiceField, 3> kChoices = {{
    {1064, static_cast<int32_t>(kSQualityItems.size()), &S::SQuality},
    {1068, static_cast<int32_t>(kSEQualityItems.size()), &S::SEQuality},
    {1072, static_cast<int32_t>(kTextBoxCaseItems.size()), &S::TextBoxCase},
}};

const std::array<FlagField, 11> kFlags = {{
    {1076, &S::PJPEG},
    {1077, &S::IncludeRes},
    {1078, &S::IncludeSize},
    {1079, &S::SaveBrokenThumbs},
    {1080, &S::VisConv},
    {1081, &S::UseDirList},
    {1082, &S::MoveBroken},
    {1083, &S::InsertPage},
    {1084, &S::ExtEnabled},
    {1085, &S::OWriteExisting},
    {1086, &S::LinkToHTML},
}};

int32_t GetInt32(const uint8_t* p) {
    const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return static_cast<int32_t>(u);
}

void PutInt32(uint8_t* p, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t ValidChoice(int32_t index, int32_t items) { return index >= 0 && index < items ? index : -1; }

}  // namespace

ConfigLoad ParseConfig(const uint8_t* data, size_t size, TGallerySettings& settings, MessageBoxes& boxes) {
    if (size < 4) throw ReadError();
    if (GetInt32(data) != kConfigVersion) {
        boxes.Warning("Old configuration file, it is ignored.");
        return ConfigLoad::OldVersion;
    }
    if (size < kConfigFileSize) throw ReadError();

    // Filled aside and handed over in one piece, so a failure changes nothing.
    TGallerySettings loaded = settings;
    for (const TextField& f : kTexts) {
        // A length beyond the capacity is never written; reading stops at the field's end.
        const size_t length = std::min<size_t>(data[f.offset], f.capacity);
        (loaded.*f.member).assign(reinterpret_cast<const char*>(data + f.offset + 1), length);
    }
    for (const IntegerField& f : kIntegers) loaded.*f.member = std::to_string(GetInt32(data + f.offset));
    for (const ChoiceField& f : kChoices) loaded.*f.member = ValidChoice(GetInt32(data + f.offset), f.items);
    for (const FlagField& f : kFlags) loaded.*f.member = data[f.offset] != 0;
    // A file holds what a user could have typed, or it was not written by
    // this program: a value beyond a field's length, digits or characters is
    // not taken, and the setting keeps the value it had.
    std::string refused;
    for (const TextSettingRule& rule : TextSettingRules()) {
        if (TextSettingAccepts(rule, loaded.*rule.member)) continue;
        loaded.*rule.member = settings.*rule.member;
        refused += std::string(refused.empty() ? "" : ", ") + rule.name;
    }
    if (!refused.empty())
        boxes.Warning(
            "The configuration file holds values that the fields do not take; these settings keep "
            "the values they had: " +
            refused + ".");
    const SettingsBlockResult block =
        ParseSettingsBlock(data + kConfigFileSize, size - kConfigFileSize, loaded);
    if (block.read == SettingsBlockRead::Damaged || block.read == SettingsBlockRead::Newer)
        boxes.Warning("The configuration file's settings block is not read (" + block.problem +
                      "); the settings it holds are at their defaults.");
    if (!block.refused.empty()) {
        std::string names;
        for (const std::string& name : block.refused) names += (names.empty() ? "" : ", ") + name;
        boxes.Warning(
            "The configuration file's settings block holds values that the settings do not take; "
            "these settings are at their defaults: " +
            names + ".");
    }
    settings = std::move(loaded);
    return ConfigLoad::Loaded;
}

std::vector<uint8_t> EncodeConfig(const TGallerySettings& settings) {
    std::vector<uint8_t> bytes(kConfigFileSize, 0);
    PutInt32(bytes.data(), kConfigVersion);
    for (const IntegerField& f : kIntegers) PutInt32(bytes.data() + f.offset, StrToInt(settings.*f.member));
    for (const TextField& f : kTexts) {
        const std::string text = Utf8Prefix(settings.*f.member, f.capacity);
        bytes[f.offset] = static_cast<uint8_t>(text.size());
        std::memcpy(bytes.data() + f.offset + 1, text.data(), text.size());
    }
    for (const ChoiceField& f : kChoices)
        PutInt32(bytes.data() + f.offset, ValidChoice(settings.*f.member, f.items));
    for (const FlagField& f : kFlags) bytes[f.offset] = settings.*f.member ? 1 : 0;
    const std::vector<uint8_t> block = EncodeSettingsBlock(settings);
    bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

ConfigLoad LoadConfig(const std::string& path, TGallerySettings& settings, MessageBoxes& boxes) {
    // The layout and the longest settings block; anything after them is ignored.
    std::vector<uint8_t> buffer(kConfigFileSize + kSettingsBlockHeaderSize + kSettingsBlockMaxEntryBytes);
    size_t got = 0;
    int err = 0;
    switch (ReadFileHead(path, buffer.data(), buffer.size(), got, &err)) {
        case FileRead::Read:
            return ParseConfig(buffer.data(), got, settings, boxes);
        case FileRead::Failed:
            throw InOutError("read", path, err);
        default:
            return ConfigLoad::NotOpened;
    }
}

bool SaveConfig(const std::string& path, const TGallerySettings& settings) {
    // Converting first means a bad numeric text never reaches the disk.
    const std::vector<uint8_t> bytes = EncodeConfig(settings);
    return ReplaceFileAtomically(path, bytes.data(), bytes.size(), ".vellumar-cfg-");
}

std::string FolderChooserStart(const std::string& picDir) {
    if (picDir.empty()) return picDir;
    size_t cut = picDir.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(picDir[cut]) & 0xC0) == 0x80) --cut;
    return picDir.substr(0, cut);
}

}  // namespace vellumar
