/*
 * Converts between the settings kept in the block and the block's bytes. Reading resets those
 * settings, checks the framing of the whole block and only then sets values, so bad framing costs
 * the whole block while a refused value costs one setting. Writing gathers the entries first,
 * because the header in front of them holds their total length. Entries with unknown names travel
 * through OtherBlockEntries, which reading fills and writing appends.
 */
#include "config/settings_block.h"

#include <cstring>
#include <set>
#include <string_view>

#include "model/setting_names.h"
#include "model/settings.h"

namespace vellumar {

namespace {

constexpr size_t kMagicSize = 4;
// The largest length that an entry's two-byte prefix can hold.
constexpr size_t kMaxEntry = 0xFFFF;

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters. Each
// byte is widened before the shift, which keeps p[3] << 24 out of signed overflow.
uint32_t GetUint32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutUint32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void ResetBlockSettings(TGallerySettings& settings) {
    const TGallerySettings defaults;
    for (const SettingName& s : SettingNames())
        if (s.store == SettingStore::Block) CopySetting(defaults, settings, s);
    settings.OtherBlockEntries.clear();
}

// Appends one entry; false (nothing appended) when it would not fit.
bool AppendEntry(std::vector<uint8_t>& entries, std::string_view name, std::string_view value) {
    // The 1 is for the "=", and the 2 in the next test is for the length prefix, which length
    // itself leaves out. A 5-byte name with a 6-byte value has length 12, is stored as 0C 00 and
    // takes 14 bytes.
    const size_t length = name.size() + 1 + value.size();
    if (length > kMaxEntry || entries.size() + 2 + length > kSettingsBlockMaxEntryBytes) return false;
    entries.push_back(static_cast<uint8_t>(length & 0xFF));
    entries.push_back(static_cast<uint8_t>(length >> 8));
    entries.insert(entries.end(), name.begin(), name.end());
    entries.push_back('=');
    entries.insert(entries.end(), value.begin(), value.end());
    return true;
}

SettingsBlockResult Damaged(std::string problem) {
    return {SettingsBlockRead::Damaged, std::move(problem), {}};
}

}  // namespace

SettingsBlockResult ParseSettingsBlock(const uint8_t* data, size_t size, TGallerySettings& settings) {
    ResetBlockSettings(settings);
    // Size is tested first so that memcmp stays within the data. The empty result means Absent,
    // which is also what a file ending with the layout gives.
    if (size < kMagicSize || std::memcmp(data, kSettingsBlockMagic, kMagicSize) != 0) return {};
    if (size < kSettingsBlockHeaderSize) return Damaged("its header is cut short");
    const uint32_t version = GetUint32(data + 4);
    if (version != kSettingsBlockVersion)
        return {SettingsBlockRead::Newer,
                "it is of version " + std::to_string(version) + ", this program reads version " +
                    std::to_string(kSettingsBlockVersion),
                {}};
    const uint32_t length = GetUint32(data + 8);
    if (length > kSettingsBlockMaxEntryBytes)
        return Damaged("its entries are longer than " + std::to_string(kSettingsBlockMaxEntryBytes) +
                       " bytes");
    // The header check above keeps this subtraction from wrapping below zero. A length smaller
    // than what remains is accepted, and the rest is not looked at.
    if (length > size - kSettingsBlockHeaderSize) return Damaged("it is cut short");

    // Framed first, taken after: nothing of a damaged block is taken.
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    // The views here and in entries point into data, so nothing is copied until the framing has
    // passed.
    std::set<std::string_view> names;
    const uint8_t* p = data + kSettingsBlockHeaderSize;
    const uint8_t* const end = p + length;
    while (p != end) {
        if (end - p < 2) return Damaged("an entry's length is cut short");
        const size_t entryLength = size_t{p[0]} | size_t{p[1]} << 8;
        p += 2;
        if (static_cast<size_t>(end - p) < entryLength) return Damaged("an entry runs past the block's end");
        const std::string_view entry(reinterpret_cast<const char*>(p), entryLength);
        p += entryLength;
        // Only the first "=" separates, so a value may hold more of them: "a=b=c" is the name "a"
        // with the value "b=c".
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos || equals == 0) return Damaged("an entry is not name=value");
        const std::string_view name = entry.substr(0, equals);
        if (!names.insert(name).second) return Damaged(std::string(name) + " is given twice");
        entries.emplace_back(name, entry.substr(equals + 1));
    }

    SettingsBlockResult result{SettingsBlockRead::Read, {}, {}};
    // SetSetting returns a reason when it refuses a value. A known setting that is not stored in
    // the block is refused before SetSetting is called, so the block cannot override a value read
    // from the layout.
    for (const auto& [name, value] : entries) {
        const SettingName* s = FindSettingExactly(name);
        if (s == nullptr) {
            settings.OtherBlockEntries.emplace_back(name, value);
        } else if (s->store != SettingStore::Block || SetSetting(settings, *s, std::string(value))) {
            result.refused.emplace_back(name);
        }
    }
    return result;
}

std::vector<uint8_t> EncodeSettingsBlock(const TGallerySettings& settings) {
    const TGallerySettings defaults;
    std::vector<uint8_t> entries;
    for (const SettingName& s : SettingNames()) {
        // A setting left out here comes back as the default of the program that reads the file,
        // since ParseSettingsBlock resets before it reads.
        if (s.store != SettingStore::Block || SettingValue(settings, s) == SettingValue(defaults, s))
            continue;
        AppendEntry(entries, s.name, StoredSettingValue(settings, s));
    }
    std::set<std::string_view> written;
    for (const auto& [name, value] : settings.OtherBlockEntries) {
        // Never a second entry of one name, nor one that reads as another.
        if (name.empty() || name.find('=') != std::string::npos || FindSettingExactly(name) != nullptr ||
            !written.insert(name).second)
            continue;
        AppendEntry(entries, name, value);
    }
    if (entries.empty()) return {};
    std::vector<uint8_t> block(kSettingsBlockMagic, kSettingsBlockMagic + kMagicSize);
    PutUint32(block, kSettingsBlockVersion);
    PutUint32(block, static_cast<uint32_t>(entries.size()));
    block.insert(block.end(), entries.begin(), entries.end());
    return block;
}

}  // namespace vellumar
