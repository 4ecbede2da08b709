// config/ (library vellumar_config) holds what is read into the settings
// from files: the configuration file (this header) and themes (theme.h). It
// includes base/ and model/.
//
// The binary configuration file: the 4268-byte layout (the program's version
// first, then every setting an older program knows), followed by the settings
// block (settings_block.h) when a setting stored there differs from its
// default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/version.h"

namespace vellumar {

struct TGallerySettings;
class MessageBoxes;

// A file of another version is ignored with a warning.
inline constexpr int kConfigVersion = kProgramVersion;
inline constexpr size_t kConfigFileSize = 4268;

enum class ConfigLoad {
    NotOpened,   // no such file or no access: nothing changed, nothing said
    OldVersion,  // the warning "Old configuration file, it is ignored." was shown
    Loaded,      // settings now holds the file's values
};

// Reads path into settings. A short file throws ReadError and leaves settings
// as they were. Values are not clamped; applying them to the windows as a
// user's change is the caller's business.
ConfigLoad LoadConfig(const std::string& path, TGallerySettings& settings, MessageBoxes& boxes);

// Writes settings to path. Every numeric text is converted first (ConversionError
// leaves the disk untouched); the file is replaced only once the new content is
// complete. A file that cannot be created is passed over in silence (false);
// a write that cannot be completed throws InOutError.
bool SaveConfig(const std::string& path, const TGallerySettings& settings);

// LoadConfig without the file: data holds the file's first size bytes (the
// layout, then whatever follows it). Never returns NotOpened; throws
// ReadError like LoadConfig.
ConfigLoad ParseConfig(const uint8_t* data, size_t size, TGallerySettings& settings, MessageBoxes& boxes);

// The bytes SaveConfig writes for settings: the kConfigFileSize bytes of the
// layout, then the settings block (none when it is empty). Throws ConversionError.
std::vector<uint8_t> EncodeConfig(const TGallerySettings& settings);

// The starting folder of the picture-directory chooser after a load: PicDir
// without its last character (its trailing "/"), never cutting a UTF-8 sequence.
std::string FolderChooserStart(const std::string& picDir);

}  // namespace vellumar
