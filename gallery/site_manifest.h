// The manifest a site keeps in every album: what the album was made from, so
// that a later run knows without decoding anything which pictures of the
// library are unchanged, new, changed or gone. It lives on the site, never in
// the library, and reaches the album with the album's other files.
//
// Its format, one record a line, lines ending with CR LF (CR or LF alone is
// read as well), fields separated by one space:
//
//   vellumar-site-manifest 1
//   pictures <16 hex digits>     digest of what thumbnails and copies depend on
//   pages <16 hex digits>        digest of what the pages depend on
//   P <size> <mtime> <hash> <width> <height> <thumb width> <thumb height> <copy width> <copy height> <name>
//   G <the fields of P>
//   B <size> <mtime> <hash> <reason> <name>
//
// P is a picture on the album's pages with a web-size JPEG copy, G one whose
// copy is the picture file itself (a GIF, which every browser shows, its
// animation kept), B one left out as broken (reason 0
// unreadable, 1 thumbnail too small, 2 unknown format). size is in bytes,
// mtime the modification time in nanoseconds since the epoch, hash the
// SHA-256 of the file's bytes in lower-case hex or "-" when it was not taken.
// name is the picture's file name with every byte below 0x21, 0x7F and "%"
// written as "%" and two upper-case hex digits. The pictures follow in the
// album's order. Anything else makes the manifest unreadable, and an album
// with an unreadable manifest is made again from the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumar {

inline constexpr const char* kSiteManifestName = ".vellumar-site";

struct ManifestPicture {
    std::string name;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    std::string hash;  // empty: not taken
    bool broken = false;
    bool copyIsPicture = false;  // G: the copy holds the picture's own bytes
    int32_t reason = 0;          // broken only
    int32_t width = 0, height = 0;
    int32_t thumbWidth = 0, thumbHeight = 0;
    int32_t copyWidth = 0, copyHeight = 0;

    bool operator==(const ManifestPicture&) const = default;
};

struct SiteManifest {
    uint64_t picturesDigest = 0;
    uint64_t pagesDigest = 0;
    std::vector<ManifestPicture> pictures;

    bool operator==(const SiteManifest&) const = default;
};

std::string FormatSiteManifest(const SiteManifest& manifest);

// None for bytes that are not a manifest as the format above says.
std::optional<SiteManifest> ParseSiteManifest(std::string_view bytes);

// A name as the manifest writes it, and back (none for a bad escape).
std::string EscapeManifestName(std::string_view name);
std::optional<std::string> UnescapeManifestName(std::string_view text);

}  // namespace vellumar
