// WebP pictures decoded with libwebp (and libwebpdemux for the container)
// into a PictureSink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/picture_sink.h"

namespace vellumar {

// Decodes the WebP file held in data: lossy or lossless, alpha composited
// over white, the EXIF orientation and the ICCP profile handed to the sink.
// A still picture is decoded incrementally and its rows go to the sink as
// they are decoded; an animation gives its first frame, composed on its
// canvas. False when the bytes are not a complete, valid WebP picture, the
// canvas exceeds the pixel limit, or the sink refused.
bool DecodeWebP(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits = {});

}  // namespace vellumar
