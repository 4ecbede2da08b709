// imaging/ (library vellumar_imaging) turns one picture into one thumbnail:
// pixels and geometry, the scaling filters (scale_filters.h; their kernels in
// scale_kernels.h), the picture decoders (JPEG, GIF, PNG; the kind told from
// the first bytes) with orientation and colour profiles, the thumbnail paths,
// and the external converter. Every path takes the request below and returns
// the result below. It includes base/ only; it knows nothing of the settings.
//
// What a thumbnail path is asked to make, and what it reports back. The pass
// builds one request per directory, after the run's clamps have checked the
// numbers, so the paths never read setting texts themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/decode_scale.h"
#include "imaging/picture_metadata.h"
#include "imaging/scale_quality.h"

namespace vellumar {

class MemoryBudget;

// The external converter's options, passed to it as the texts of their fields.
struct ConverterOptions {
    std::string scalingLetter = "c";  // "a".."d"; empty when no item is selected
    std::string quality = "32";
    std::string boxWidth = "100";
    std::string boxHeight = "75";
    bool progressive = false;
    bool visible = false;      // the converter's output reaches this program's terminal
    int timeoutSeconds = 300;  // killed after this long (0: no limit)
};

struct ThumbnailRequest {
    int32_t boxWidth = 100;
    int32_t boxHeight = 75;
    int32_t scaleQuality = GoodFloat;  // outside AverageInteger..BestFloat: GoodFloat
    int32_t jpegQuality = 80;          // as typed; JpegQualityByte makes it a libjpeg quality
    bool progressive = false;          // JPEG pictures only: GIF thumbnails are baseline
    bool readMetadata = false;         // fill the result's Metadata from the bytes the decode reads
    ConverterOptions converter;
    DecodeScale decodeScale = DecodeScale::Exact;
    // The boxes of the outputs made from the same decode besides the
    // thumbnail (a larger thumbnail, a web-size copy): the fast mode decodes
    // at least twice each of them too.
    std::vector<OutputBox> moreOutputs;
    // The memory the run's workers share for decoding (memory_budget.h);
    // null: each decode is held to one worker's share on its own.
    MemoryBudget* memory = nullptr;
};

// Every output the decode of a request's picture feeds: the thumbnail's box,
// then moreOutputs.
inline DecodeFeeds FeedsOf(const ThumbnailRequest& request) {
    DecodeFeeds feeds({OutputBox{request.boxWidth, request.boxHeight}});
    for (const OutputBox& box : request.moreOutputs) feeds.Add(box);
    return feeds;
}

// What an internal thumbnail path gives on success: the sizes, and the
// thumbnail encoded in memory, the bytes its file is to hold. A path writes
// nothing to disk; the pass writes the file when the picture's turn comes.
struct ThumbnailResult {
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    int32_t ThumbnailWidth = 0;
    int32_t ThumbnailHeight = 0;
    std::vector<uint8_t> Jpeg;
    PictureMetadata Metadata;  // empty unless the request asked for it
    // A video's poster: the picture sizes are the video's as displayed.
    bool Video = false;
    int64_t VideoDurationMs = -1;  // -1: not known
    bool VideoPlayable = false;    // a browser plays it in a <video> element
};

}  // namespace vellumar
