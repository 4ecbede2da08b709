// Indexing a picture directory: which files become pictures of the pass, in
// which order, and the stem rule of thumbnail and link-page names (each
// picture's own names: picture_names.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/name_record.h"
#include "imaging/picture_metadata.h"

namespace vellumar {

struct TGallerySettings;
struct RunContext;

struct PictureEntry {
    std::string Name;      // the file name as listed (no path, case as stored)
    std::string SizeText;  // whole 1024-byte units and "k", e.g. "120k"
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    int32_t ThumbnailWidth = 0;
    int32_t ThumbnailHeight = 0;
    // The thumbnail's and the link page's file names in the thumbnail place;
    // empty: the names of the stem rule (see gallery/picture_names.h).
    std::string ThumbFile;
    std::string LinkFile;
    // A video, shown by its poster frame: the picture sizes are the video's.
    bool Video = false;
    int64_t VideoDurationMs = -1;  // -1: not known
    bool VideoPlayable = false;    // browsers play it in a <video> element
    // What the picture says about itself, with its sidecar's title and
    // caption; empty unless the run needs it (gallery/metadata_tags.h).
    PictureMetadata Metadata;
    // Site mode: the file the pages show for the picture, beside the pages
    // (its web-size copy), and the path of the original's copy there; both
    // empty in place, where the pages show the picture itself.
    std::string ShownFile;
    std::string OriginalFile;
    // The RAW file shown as this JPEG (PairRawWithJpeg): its link page links it.
    std::string RawPartner;

    bool operator==(const PictureEntry&) const = default;
};

// The pictures of one directory in name order.
using PictureList = std::vector<PictureEntry>;

// The tests of the candidate filter that look at the name alone, in their order.
// Whether a picture that passes them is already done depends on the whole
// directory (shared stems, the name record): CountPictures and IndexPictures
// decide that.
bool PassesNameTests(std::string_view name);

// Name order: case-insensitive (A-Z folded) ascending, ties broken by the bytes.
bool PictureNameLess(const std::string& a, const std::string& b);

// The number of files of dir that pass the filter; 0 when dir cannot be listed.
int32_t CountPictures(const TGallerySettings& settings, const std::string& dir);

// A picture a gallery of its directory shows: one that passes the filter and
// has its thumbnail, with the thumbnail's file name in the thumbnail place.
struct ShownPicture {
    std::string name;
    std::string thumbFile;
};

// The pictures of dir that its pages show, in name order; empty when dir
// cannot be listed. Costs what the filter does: one listing of dir and of
// the thumbnail place, and one open for each thumbnail found.
std::vector<ShownPicture> ShownPictures(const TGallerySettings& settings, const std::string& dir);

// Creates the ThumbDir sub-directory when it is set and missing; reports a
// failure with the message box "Unable to create "<dir><ThumbDir>"." and goes on.
void EnsureThumbDir(RunContext& ctx, const std::string& dir);

// Lists dir into its PictureList, with the status text, log line and the
// untimed stretch of the run clock; every entry has its names. keeper, when
// given, is started on the name record this run keeps.
// Throws InOutError when a candidate's size cannot be read.
PictureList IndexPictures(RunContext& ctx, const std::string& dir, NameRecordKeeper* keeper = nullptr);

}  // namespace vellumar
