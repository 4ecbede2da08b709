// Cameras' RAW files (CR2, CR3, NEF, ARW, DNG, RAF, ORF, RW2, PEF, SRW and
// the others LibRaw reads) decoded into a PictureSink: the camera's own
// embedded preview when it is large enough, else LibRaw's demosaic at half
// size, in sRGB, turned as the RAW's orientation says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/picture_sink.h"

namespace vellumar {

// Which rendering a RAW file's decode gave.
enum class RawRendering { None, Preview, Demosaic };

struct RawOptions {
    // The thumbnail box: an embedded preview is used when, as displayed, it
    // is at least the thumbnail the RAW is fitted to in this box. 0 x 0: any
    // preview of the RAW's shape.
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int64_t timeLimitMs = 30000;  // the demosaic is given up after this long
};

// Decodes the RAW file held in data. The preview (a JPEG, with its ICC
// profile handed on, or an RGB bitmap) is taken when its shape is the RAW's
// (within 2%) and it is at least the options' size as displayed; the sink is
// told the RAW's own size as the full size. Otherwise the raw data is
// demosaiced at half size with the camera's white balance into sRGB. The
// sink gets the RAW's orientation for a preview, and an upright picture
// from the demosaic. False when LibRaw cannot read the file, the sensor has
// more pixels than the limit allows (the sink's TooLarge is called), the time
// runs out, or the sink refused. rendering, when given, says which was used.
bool DecodeRaw(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits = {},
               const RawOptions& options = {}, RawRendering* rendering = nullptr);

}  // namespace vellumar
