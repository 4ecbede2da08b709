// A directory's album file (".vellumar-album"): the few choices a
// photographer makes for one album of a picture tree, in a plain text file
// beside its pictures:
//
//   # comments start with "#" or ";"; empty lines are skipped
//   title=Norway, July 2024
//   cover=IMG_0042.jpg
//   skip
//
// "title" names the album in the indexes (the directory's name otherwise),
// "cover" names the picture whose thumbnail stands for it (the first picture
// otherwise), and "skip" (or "skip=yes") leaves the directory and everything
// under it out of the tree. Keys match in any letter case; the text after "="
// is taken with its surrounding blanks trimmed; an unknown key is ignored so
// that later versions may add some. An empty file named ".nomedia" leaves a
// directory out as well, as photo tools agree. Neither file is ever a picture.
#pragma once

#include <string>
#include <string_view>

namespace vellumar {

inline constexpr const char* kAlbumFileName = ".vellumar-album";
inline constexpr const char* kNoMediaFileName = ".nomedia";

// The longest album file read; a longer one is read up to here.
inline constexpr size_t kAlbumFileMaxBytes = 16 * 1024;
// The longest title kept, in bytes (cut between UTF-8 characters).
inline constexpr size_t kAlbumTitleMaxBytes = 200;

struct AlbumFile {
    bool skip = false;
    std::string title;  // empty: the directory's name
    std::string cover;  // a file name of the directory (no "/"); empty: the first picture

    bool operator==(const AlbumFile&) const = default;
};

// The choices the bytes of an album file make. Never fails: a line it cannot
// use is passed over. The title holds valid UTF-8 only (a byte that is not
// part of a valid sequence becomes U+FFFD) and no control characters; a cover
// that is not a plain file name is dropped.
AlbumFile ParseAlbumFile(std::string_view bytes);

// The album file of dir (ending with "/"), and ".nomedia" there; a directory
// without either makes no choices.
AlbumFile ReadAlbumChoices(const std::string& dir);

}  // namespace vellumar
