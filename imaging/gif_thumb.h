// The thumbnail of a GIF picture, made with Vellumar's own GIF decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/failure_reason.h"
#include "imaging/picture_sink.h"
#include "imaging/thumbnail_request.h"

namespace vellumar {

class GifDecoder;

// As MakeJpegThumb, with the GIF decoder; the thumbnail is always baseline.
// Calls on different threads need decoders of their own.
std::optional<ThumbnailResult> MakeGifThumb(GifDecoder& decoder, const std::string& picturePath,
                                            const ThumbnailRequest& request);
// The same over the file's bytes in memory (which must begin with "GIF");
// *failure (when given) says why there is no result.
// *reason (when given) says it more exactly.
std::optional<ThumbnailResult> MakeGifThumb(GifDecoder& decoder, const uint8_t* data, size_t size,
                                            const ThumbnailRequest& request, DecodeFailure* failure = nullptr,
                                            FailureReason* reason = nullptr);

// Larger GIF files are refused rather than read whole.
inline constexpr size_t kGifMaxFileBytes = size_t{1} << 30;

}  // namespace vellumar
