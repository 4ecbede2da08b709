// The settings of a first start: a window program that finds no
// configuration file at all (none saved, no /CFG) starts from these instead
// of the bare defaults, so that its first Begin makes a gallery that looks
// good: the default theme applied exactly as "--theme" applies it, and the
// user's pictures folder chosen when there is one.
#pragma once

#include <string>
#include <vector>

#include "model/settings.h"

namespace vellumar {

// The theme a first start applies.
inline constexpr const char* kFirstStartTheme = "modern";

// The defaults, then kFirstStartTheme found in themeSearchPath (left out,
// with the bare defaults kept, when it cannot be found or read), and PicDir
// set to picturesDir with a "/" when picturesDir is an existing directory.
TGallerySettings FirstStartSettings(const std::vector<std::string>& themeSearchPath,
                                    const std::string& picturesDir);

// What the window says after "Header file not found." or "Footer file not
// found.": the file that cannot be opened, or that none is set, and where to
// choose a theme. Empty when both files can be opened.
std::string FramingFileHint(const TGallerySettings& settings);

}  // namespace vellumar
