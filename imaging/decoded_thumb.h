// The thumbnail of a PNG, WebP, TIFF, HEIF or AVIF picture: the format's
// library decodes it row by row into the shared filters, and the JPEG
// encoder encodes the thumbnail in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/failure_reason.h"
#include "imaging/picture_format.h"
#include "imaging/picture_sink.h"
#include "imaging/thumbnail_request.h"

namespace vellumar {

// Larger files of these formats are refused rather than read whole.
inline constexpr size_t kDecodedMaxFileBytes = size_t{1} << 30;

// Decodes the picture in data with the decoder of format; false for a format
// outside IsDecodedPathFormat and wherever that decoder fails.
bool DecodePicture(PictureFormat format, const uint8_t* data, size_t size, PictureSink& sink,
                   const DecodeLimits& limits = {});

// As MakeJpegThumb, for a picture of format (one of IsDecodedPathFormat):
// the picture is shown upright as its orientation says and in sRGB, and the
// result gives its sizes as displayed. The thumbnail is progressive on request.
std::optional<ThumbnailResult> MakeDecodedThumb(PictureFormat format, const std::string& picturePath,
                                                const ThumbnailRequest& request);
// The same over the file's bytes in memory; *failure (when given) says why
// there is no result.
// *reason (when given) says it more exactly.
std::optional<ThumbnailResult> MakeDecodedThumb(PictureFormat format, const uint8_t* data, size_t size,
                                                const ThumbnailRequest& request,
                                                DecodeFailure* failure = nullptr,
                                                FailureReason* reason = nullptr);

// The same for a video (IsVideoFormat): the thumbnail of its poster frame,
// the result marked as a video with its duration and whether browsers play it.
// *failure and *readError (when given) say why there is no result.
std::optional<ThumbnailResult> MakeVideoThumb(PictureFormat format, const std::string& videoPath,
                                              const ThumbnailRequest& request,
                                              DecodeFailure* failure = nullptr, int* readError = nullptr);

}  // namespace vellumar
