// JPEG decoding into a PixelBuffer and the thumbnail writer, on libjpeg-turbo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/pixel_buffer.h"

namespace vellumar {

// Bounds a decode may be given where input is not trusted to be sane in size
// (the fuzz target); the program itself decodes without them.
struct JpegDecodeLimits {
    uint64_t maxPixels = UINT64_MAX;  // width * height from the header
    int maxScans = 0;                 // 0: any number of scans
};

// Told about a picture's rows while they are decoded, so that work on them
// can start while they are still in the cache. An exception thrown here ends
// the decode (libjpeg's memory released) and leaves DecodeJpeg.
class JpegRowSink {
  public:
    virtual ~JpegRowSink() = default;
    // The picture's buffer is allocated at its full size; no row is decoded yet.
    virtual void Begin(const PixelBuffer& picture) = 0;
    // Rows 0 .. rows - 1 of the picture hold their final pixels.
    virtual void RowsDone(int32_t rows) = 0;
};

// The picture at full size in RGB (a grayscale picture spread to three equal
// channels, CMYK and YCCK pictures converted). None when the file cannot be
// opened or read, is not a JPEG file, libjpeg reports an error, or the picture's
// buffer cannot be allocated. Warnings are ignored: a truncated file decodes
// with what libjpeg supplies past its end.
std::optional<PixelBuffer> DecodeJpeg(const std::string& path, JpegRowSink* sink = nullptr);
std::optional<PixelBuffer> DecodeJpeg(const uint8_t* data, size_t size, const JpegDecodeLimits& limits = {},
                                      JpegRowSink* sink = nullptr);

// JQuality as the encoder takes it: the number modulo 256.
int JpegQualityByte(int32_t jquality);

// Writes thumb as a JPEG file at path, creating or replacing it: baseline
// tables at quality (libjpeg limits it to 1..100), progressive on request.
// Throws InOutError when the file cannot be created or written, or when
// libjpeg fails to encode.
void EncodeThumbnail(const PixelBuffer& thumb, const std::string& path, int quality, bool progressive);

}  // namespace vellumar
