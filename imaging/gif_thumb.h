// The thumbnail of a GIF picture, made with Vellumar's own GIF decoder.
#pragma once

#include <optional>
#include <string>

#include "imaging/thumbnail_request.h"

namespace vellumar {

class GifDecoder;

// As MakeJpegThumb, with the GIF decoder; the thumbnail is always baseline.
// Calls on different threads need decoders of their own.
std::optional<ThumbnailResult> MakeGifThumb(GifDecoder& decoder, const std::string& picturePath,
                                            const ThumbnailRequest& request);

}  // namespace vellumar
