/*
 * Lays a theme and a pictures folder over the default settings, each only when it can be used, and
 * turns a header or footer file that cannot be opened into advice for the user.
 */
#include "config/first_start.h"

#include "base/errors.h"
#include "base/file_system.h"
#include "config/theme.h"

namespace vellumar {

TGallerySettings FirstStartSettings(const std::vector<std::string>& themeSearchPath,
                                    const std::string& picturesDir) {
    TGallerySettings settings;
    try {
        // ApplyNamedTheme assigns to settings only as its last step, so after a caught error they
        // are still the plain defaults.
        ApplyNamedTheme(kFirstStartTheme, themeSearchPath, settings);
    } catch (const VellumarError&) {
        // Without its themes the program still starts; Begin then says the header is missing.
    }
    if (!picturesDir.empty() && IsDirectory(picturesDir))
        settings.PicDir = picturesDir.back() == '/' ? picturesDir : picturesDir + "/";
    return settings;
}

std::string FramingFileHint(const TGallerySettings& settings) {
    const std::pair<const std::string*, const char*> files[] = {{&settings.HeadFile, "header"},
                                                                {&settings.FootFile, "footer"}};
    // The header comes first and the first failure returns, so when both files are unusable only
    // the header is mentioned.
    for (const auto& [file, what] : files) {
        if (CanOpenForReading(*file)) continue;
        const std::string choose =
            "Choose a theme under Theme at the top of the window (modern or classic "
            "give both files), or a " +
            std::string(what) + " file of your own.";
        if (file->empty()) return std::string("No ") + what + " file is set. " + choose;
        return std::string("The ") + what + " file is \"" + *file + "\", which cannot be opened. " + choose;
    }
    return {};
}

}  // namespace vellumar
