// The checks a pass makes before it writes anything in a picture directory:
// names from the settings that would lead out of it, and places it writes
// into that are symbolic links.
#pragma once

#include <string>

namespace vellumar {

struct TGallerySettings;

// Throws VellumarError when dir holds a NUL byte, ThumbDir is not a plain
// name, or HTMLBaseName holds a "/" or a NUL byte.
void RefuseUnsafeNames(const TGallerySettings& settings, const std::string& dir);

// Throws VellumarError when ThumbDir (when set) or "broken" (when broken
// pictures or thumbnails are kept there) is a symbolic link in dirFd.
void RefuseLinkedPlaces(int dirFd, const TGallerySettings& settings, const std::string& dir);

}  // namespace vellumar
