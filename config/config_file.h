// The binary configuration file: 4268 bytes, version 130, every setting.
#pragma once

#include <string>

namespace vellumar {

struct TGallerySettings;
class MessageBoxes;

inline constexpr int kConfigVersion = 130;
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

}  // namespace vellumar
