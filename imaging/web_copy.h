// A picture's thumbnail and its web-size copy, made from one decode: the rows
// the decoder hands over go to two thumbnail builders at once, one fitted to
// the thumbnail box, one to the web-size bound. Both are upright and in sRGB;
// the web-size copy is never larger than the picture, and, encoded from
// pixels alone, it carries none of the picture's metadata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "imaging/picture_format.h"
#include "imaging/thumbnail_request.h"

namespace vellumar {

// The web-size copy's bound and quality.
struct WebCopyRequest {
    int32_t maxWidth = 2048;  // the copy fits in maxWidth x maxHeight, never enlarged
    int32_t maxHeight = 2048;
    int32_t jpegQuality = 85;  // 1..100
};

struct ThumbnailAndWebCopy {
    ThumbnailResult thumbnail;  // as the in-place thumbnail paths give it
    ThumbnailResult web;        // PictureWidth/Height: the picture's; ThumbnailWidth/Height: the copy's
};

// The box a web-size copy of a picture displayed at width x height takes:
// the picture's own size when it fits the bound, otherwise the bound.
ThumbnailRequest WebCopyBox(int32_t width, int32_t height, const WebCopyRequest& web, int32_t scaleQuality);

// Decodes the JPEG picture or the picture of a decoded-path format at path
// once and makes both. None when it cannot be decoded; throws
// ThumbnailEncodeError when a result cannot be encoded. Any number of calls
// may run at once on different threads.
std::optional<ThumbnailAndWebCopy> MakeThumbnailAndWebCopy(PictureFormat format, const std::string& path,
                                                           const ThumbnailRequest& thumbnail,
                                                           const WebCopyRequest& web);

}  // namespace vellumar
