// The thumbnail of a JPEG picture, made with libjpeg-turbo and the shared filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/failure_reason.h"
#include "imaging/picture_sink.h"
#include "imaging/thumbnail_request.h"

namespace vellumar {

// Decodes picturePath, fits and scales it into the request's box with its
// filter (a picture with an EXIF orientation turned upright first, its sizes
// then the displayed ones; one with an ICC profile other than sRGB converted
// to sRGB), and encodes the thumbnail in memory at its quality (progressive when
// asked). A picture that cannot be decoded gives no result; a thumbnail that
// cannot be encoded throws ThumbnailEncodeError. Writes nothing to disk, and
// any number of calls may run at once on different threads.
class ThumbnailBuilder;

// Decodes the JPEG file at path into sink (begun by the decode), rows
// handed on as they are decoded, with its EXIF orientation and ICC profile;
// the sink is told the decode's limits and failures. True when every row
// was decoded.
bool DecodeJpegInto(const std::string& path, PictureSink& sink);

// Decodes the JPEG picture in data into builder (begun by the decode), with
// its EXIF orientation and ICC profile; true when every row was decoded and
// the thumbnail is complete. MakeJpegThumb's decode, from memory.
bool BuildJpegThumbnail(const uint8_t* data, size_t size, ThumbnailBuilder& builder);

std::optional<ThumbnailResult> MakeJpegThumb(const std::string& picturePath, const ThumbnailRequest& request);
// The same over the file's bytes in memory; *failure (when given) says why
// there is no result.
// *reason (when given) says it more exactly.
std::optional<ThumbnailResult> MakeJpegThumb(const uint8_t* data, size_t size,
                                             const ThumbnailRequest& request,
                                             DecodeFailure* failure = nullptr,
                                             FailureReason* reason = nullptr);

}  // namespace vellumar
