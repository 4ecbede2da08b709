/*
 * Turns root directories into one flat list of paths, parents before their children. One level is
 * read, filtered and sorted at a time, and the recursion appends a path before it descends. All
 * roots of a call share one set of device and inode pairs, so overlapping roots do not repeat a
 * directory. A directory that exists but cannot be opened is still listed, without children.
 */
#include "gallery/album_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>

#include "gallery/album_file.h"
#include "gallery/picture_index.h"
#include "model/settings.h"

namespace vellumar {

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

// The names of dir's entries that are directories and not links to one.
std::vector<std::string> ListDirectories(const std::string& dir) {
    std::vector<std::string> names;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* stream = ::fdopendir(fd);
    // Once this succeeds the stream owns fd: closedir closes it, and only a failure here needs its
    // own close.
    if (stream == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(stream)) {
        if (e->d_name[0] == '.') continue;  // ".", "..", and every hidden name
        bool isDir = e->d_type == DT_DIR;
        // Some file systems report no entry type, so the entry itself is examined, without
        // following a link.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir) names.emplace_back(e->d_name);
    }
    ::closedir(stream);
    return names;
}

bool IdOf(const std::string& dir, DirectoryId& id) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// The caller must already have put dir's identity in seen; dir ends with "/".
void Walk(const TGallerySettings& settings, const std::string& dir, std::set<DirectoryId>& seen,
          std::vector<std::string>& out) {
    out.push_back(dir);
    for (const std::string& name : AlbumSubdirectories(settings, dir)) {
        const std::string sub = dir + name + "/";
        DirectoryId id;
        if (!IdOf(sub, id) || !seen.insert(id).second) continue;  // a bind mount can lead back up
        Walk(settings, sub, seen, out);
    }
}

}  // namespace

std::vector<std::string> AlbumSubdirectories(const TGallerySettings& settings, const std::string& dir) {
    std::vector<std::string> names;
    for (std::string& name : ListDirectories(dir)) {
        if (name == "broken" || (!settings.ThumbDir.empty() && name == settings.ThumbDir)) continue;
        if (ReadAlbumChoices(dir + name + "/").skip) continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), PictureNameLess);
    return names;
}

std::vector<std::string> AlbumTreeDirectories(const TGallerySettings& settings,
                                              const std::vector<std::string>& roots) {
    std::vector<std::string> out;
    std::set<DirectoryId> seen;
    for (std::string root : roots) {
        if (root.empty()) continue;
        // Names are appended directly: "/p" with "a" would otherwise give "/pa/".
        if (root.back() != '/') root += '/';
        DirectoryId id;
        if (!IdOf(root, id)) {
            out.push_back(root);  // the run reports it missing, as for any directory
            continue;
        }
        // With roots "/p" then "/p/a", the second was already walked and is skipped; in reverse
        // order, "/p" is walked without "a".
        if (!seen.insert(id).second) continue;
        Walk(settings, root, seen, out);
    }
    return out;
}

}  // namespace vellumar
