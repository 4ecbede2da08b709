/*
 * Stops a run with a VellumarError when a directory or configured name is unfit, or when a place
 * to write into is a symbolic link. The first check looks at the strings alone, while the second
 * needs the picture directory already open as dirFd.
 */
#include "gallery/unsafe_names.h"

#include <sys/stat.h>

#include "base/errors.h"
#include "base/file_at.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// A NUL byte would cut the name short where the system reads it.
std::string Shown(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

void RefuseLink(int dirFd, const std::string& name, const std::string& dir) {
    struct stat st;
    // A name that cannot be examined, such as one not created yet, passes. dir serves only the
    // message and is joined to name without a separator.
    if (StatAt(dirFd, name, st) == 0 && S_ISLNK(st.st_mode))
        throw VellumarError("\"" + dir + name +
                            "\" is a symbolic link; Vellumar does not write through links. Make it a "
                            "directory or remove it");
}

}  // namespace

void RefuseUnsafeNames(const TGallerySettings& settings, const std::string& dir) {
    if (dir.find('\0') != std::string::npos)
        throw VellumarError("The directory name \"" + Shown(dir) + "\" holds a NUL byte");
    // An empty ThumbDir is accepted here, and RefuseLinkedPlaces then has no thumbnail directory
    // to look at.
    if (!settings.ThumbDir.empty() && !IsPlainName(settings.ThumbDir))
        throw VellumarError("The thumbnail directory \"" + Shown(settings.ThumbDir) +
                            "\" must be a plain name inside the picture directory (no \"/\", no \"..\")");
    const std::string& base = settings.HTMLBaseName;
    if (base.find('/') != std::string::npos || base.find('\0') != std::string::npos)
        throw VellumarError("The page name \"" + Shown(base) +
                            "\" must be a plain name inside the picture directory (no \"/\")");
}

void RefuseLinkedPlaces(int dirFd, const TGallerySettings& settings, const std::string& dir) {
    if (!settings.ThumbDir.empty()) RefuseLink(dirFd, settings.ThumbDir, dir);
    if (settings.MoveBroken || settings.SaveBrokenThumbs) RefuseLink(dirFd, "broken", dir);
}

}  // namespace vellumar
