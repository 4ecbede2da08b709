// HEIF (HEIC) and AVIF pictures decoded with libheif into a PictureSink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/picture_sink.h"

namespace vellumar {

// Decodes the primary picture of the HEIF or AVIF file held in data, with
// the container's own rotation, mirroring and cropping applied by libheif
// (so the sink is given orientation 1 and the displayed sizes), alpha
// composited over white, and the embedded ICC profile handed to the sink.
// The picture is decoded whole, then handed over row by row. False when
// libheif cannot read or decode it, it exceeds the pixel limit, or the sink
// refused.
bool DecodeHeif(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits = {});

}  // namespace vellumar
