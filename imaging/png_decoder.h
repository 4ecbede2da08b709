// PNG pictures decoded with libspng into a PictureSink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/picture_sink.h"

namespace vellumar {

// Decodes the PNG file held in data: every colour type and bit depth becomes
// RGB (16-bit samples rounded to 8 bits), transparency (alpha or tRNS) is
// composited over white, the eXIf orientation and the iCCP profile are
// handed to the sink. Rows go to the sink as they are decoded; an interlaced
// picture is decoded whole first. False when the bytes are not a complete,
// valid PNG picture, the picture exceeds the pixel limit or libspng's chunk
// limits, or the sink refused.
bool DecodePng(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits = {});

}  // namespace vellumar
