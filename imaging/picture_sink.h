// Where the decoders of PNG, WebP, TIFF and HEIF pictures put what they decode:
// first what the picture is (its stored size, orientation and colour
// profile), then its rows, from the top, as 3 bytes per pixel in RGB order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/decode_scale.h"
#include "imaging/failure_reason.h"

namespace vellumar {

// The most pixels (width * height) a decoder accepts unless told otherwise:
// a file of a few bytes may declare a picture far larger than memory.
inline constexpr uint64_t kDefaultMaxPixels = uint64_t{1} << 28;

struct DecodeLimits {
    uint64_t maxPixels = kDefaultMaxPixels;  // checked before any picture memory is allocated
};

// Why a decode gave no picture. Only bad bytes make a picture broken; the
// others are no fault of the picture's and leave it where it is.
enum class DecodeFailure {
    None,
    BadBytes,   // cut, damaged, or not the format it claims
    TooLarge,   // over a limit of the decoders (pixels, memory, file size)
    ReadError,  // the file could not be opened or read (its errno value goes with it)
};

// What a decoder knows of a picture before its first row.
struct PictureLayout {
    int32_t width = 0;  // as stored, before the orientation is applied, and as decoded
    int32_t height = 0;
    // The picture's own size as stored when the decoder reduces it to
    // width x height on the way; 0: not reduced.
    int32_t fullWidth = 0;
    int32_t fullHeight = 0;
    // The most rows one step of the decode writes before it reports them done.
    int32_t batchRows = 1;
    // The EXIF orientation, 1..8 (1: stored upright); anything else counts as 1.
    int orientation = 1;
    // The embedded ICC profile's bytes; empty when the picture has none.
    std::vector<uint8_t> iccProfile;
};

// Takes a picture's rows while they are decoded. An exception thrown here
// leaves the decode function with the library's memory released.
class PictureSink {
  public:
    virtual ~PictureSink() = default;
    // The least size, as stored, the rows of a width x height picture of
    // this orientation are of use at: a decoder that can reduce the picture
    // while it decodes it may decode at any size of at least these sides
    // (and tells the full size in the layout). Asked before Begin.
    virtual StoredSize UsefulSize(int32_t width, int32_t height, int /*orientation*/) const {
        return {width, height};
    }
    // No row is decoded yet. False ends the decode as failed.
    virtual bool Begin(const PictureLayout& layout) = 0;
    // The 3 * width bytes row y is decoded into. A step asks for the first
    // row not done yet and up to batchRows - 1 rows after it (none past the
    // last), and may write into all of them before it reports them done.
    virtual uint8_t* RowFor(int32_t y) = 0;
    // Rows 0 .. rows - 1 hold their final pixels.
    virtual void RowsDone(int32_t rows) = 0;
    // The decoder refuses the picture for one of its limits, not for its
    // bytes; called just before the decode returns false.
    virtual void TooLarge() {}
    // What the decoder itself will hold for a width x height picture (the
    // whole picture for one decoded at once, rows, strips or coefficients
    // for one decoded in steps), told before it allocates any of it. False:
    // the decode does not fit the memory it may take, and the decoder fails
    // as too large.
    virtual bool Afford(int32_t /*width*/, int32_t /*height*/, uint64_t /*decoderBytes*/) { return true; }
    // Why the decode fails, when the decoder can tell (Truncated, Unsupported
    // or BadData, with its own words); called just before it returns false.
    virtual void Failed(FailureKind /*kind*/, std::string /*detail*/) {}
};

// Composites a pixel with straight (not premultiplied) alpha over white:
// c * a / 255 + 255 - a, rounded to nearest.
inline uint8_t OverWhite(uint32_t c, uint32_t a) {
    return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// The same for 16-bit samples, rounded to 8 bits.
inline uint8_t OverWhite16(uint32_t c, uint32_t a) {
    const uint64_t v = static_cast<uint64_t>(c) * a + uint64_t{65535} * (65535 - a);
    // v / 65535 is the 16-bit result; / 257 more makes it 8-bit.
    return static_cast<uint8_t>((v + uint64_t{65535} * 257 / 2) / (uint64_t{65535} * 257));
}

}  // namespace vellumar
