// TIFF pictures decoded with libtiff into a PictureSink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/picture_sink.h"

namespace vellumar {

// Decodes the first picture (directory) of the TIFF file held in data with
// libtiff's RGBA reader: grey, palette, RGB, CMYK (inks inverted, no profile)
// and YCbCr, 1 to 16 bits a sample (16 rounded to 8), stripped or tiled,
// and 16-bit CMYK in strips, which that reader refuses;
// alpha composited over white; the Orientation tag and the ICC profile tag
// handed to the sink. Rows go to the sink a strip (or a row of tiles) at a
// time. False when libtiff cannot read the picture or reports an error, the
// picture exceeds the pixel limit, or the sink refused.
bool DecodeTiff(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits = {});

}  // namespace vellumar
