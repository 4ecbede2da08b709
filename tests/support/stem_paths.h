// The paths the stem rule alone gives a picture name, for tests that state
// them: the pass names pictures through their entries (picture_names.h),
// which may hold names of their own.
#pragma once

#include <string>

#include "gallery/naming.h"
#include "model/settings.h"

namespace vellumar {

// dir (ending with "/") + [ThumbDir "/"] + stem + "_tn.jpg".
inline std::string ThumbnailPath(const TGallerySettings& settings, const std::string& dir,
                                 const std::string& name) {
    const std::string place = settings.ThumbDir.empty() ? dir : dir + settings.ThumbDir + "/";
    return place + StemRuleNames(name).thumb;
}

// The same place with "_tn.html": the picture's link page.
inline std::string LinkPagePath(const TGallerySettings& settings, const std::string& dir,
                                const std::string& name) {
    const std::string place = settings.ThumbDir.empty() ? dir : dir + settings.ThumbDir + "/";
    return place + StemRuleNames(name).link;
}

}  // namespace vellumar
