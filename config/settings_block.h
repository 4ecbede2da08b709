// The settings block: where the configuration file keeps every setting that
// its 4268-byte layout has no room for (the schema's Store::Block rows,
// setting_names.h). It follows the layout; a program that reads only the
// layout ignores it, and the layout's bytes never depend on it.
//
//   offset 0   4 bytes  "VSET"
//   offset 4   uint32   block version (little-endian), 1
//   offset 8   uint32   N, the length of the entries that follow
//   offset 12  N bytes  entries, each a uint16 length L then L bytes "name=value"
//
// Only settings that differ from their defaults are written, in schema
// order, so a file of default settings has no block and stays 4268 bytes.
// Entries naming no setting of this program (a newer program's) are kept in
// TGallerySettings::OtherBlockEntries and written back after the program's own.
// Bytes after the block are ignored, as are bytes after the layout that do
// not begin with "VSET".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellumar {

struct TGallerySettings;

inline constexpr char kSettingsBlockMagic[] = "VSET";
inline constexpr uint32_t kSettingsBlockVersion = 1;
inline constexpr size_t kSettingsBlockHeaderSize = 12;
// The longest run of entries read or written.
inline constexpr size_t kSettingsBlockMaxEntryBytes = 1024 * 1024;

enum class SettingsBlockRead {
    Absent,   // no block: every block setting is at its default
    Read,     // the entries were taken (refused ones keep their defaults)
    Damaged,  // cut short or badly framed: nothing taken, every block setting at its default
    Newer,    // a block version this program does not read: nothing taken
};

struct SettingsBlockResult {
    SettingsBlockRead read = SettingsBlockRead::Absent;
    std::string problem;               // for Damaged and Newer: what is wrong, for a message
    std::vector<std::string> refused;  // names of settings whose values were not taken
};

// Reads the bytes after the layout (size of them) into settings. Every block
// setting is first set to its default and OtherBlockEntries emptied, so the
// settings are those of the file whatever settings held before. Never throws.
SettingsBlockResult ParseSettingsBlock(const uint8_t* data, size_t size, TGallerySettings& settings);

// The block for settings; empty when every block setting is at its default
// and there are no other entries.
std::vector<uint8_t> EncodeSettingsBlock(const TGallerySettings& settings);

}  // namespace vellumar
