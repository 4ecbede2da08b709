// JPEG decoding into a PixelBuffer and the thumbnail writer, on libjpeg-turbo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/decode_scale.h"
#include "imaging/failure_reason.h"
#include "imaging/picture_sink.h"
#include "imaging/pixel_buffer.h"

namespace vellumar {

// The bounds of every decode, so that no file, whatever it declares, makes a
// run allocate or work without end: the pixel count is checked against the
// header before any picture memory is allocated, a progressive file may hold
// at most maxScans scans (a real one holds about ten), and libjpeg's own
// memory (a progressive picture's coefficients, held whole) is capped.
inline constexpr int kJpegMaxScans = 500;
inline constexpr size_t kJpegMaxMemory = size_t{256} << 20;
// The largest JPEG file a path reads (the file is read whole).
inline constexpr size_t kJpegMaxFileBytes = size_t{256} << 20;

struct JpegDecodeLimits {
    uint64_t maxPixels = kDefaultMaxPixels;  // width * height from the header
    int maxScans = kJpegMaxScans;            // 0: any number of scans
    size_t maxMemory = kJpegMaxMemory;       // libjpeg's max_memory_to_use; 0: no cap
};

// The most rows one step of a decode writes: libjpeg hands out at most a band
// of 16 rows at a time.
inline constexpr int32_t kJpegBatchRows = 16;

// Takes a picture's rows while they are decoded and says where each goes, so
// that work on them can start while they are still in the cache, and so that a
// caller that needs only a few rows at a time need not hold the whole picture.
// An exception thrown here ends the decode (libjpeg's memory released) and
// leaves the decode function.
class JpegRowSink {
  public:
    virtual ~JpegRowSink() = default;
    // The picture is width x height pixels; no row is decoded yet. False ends
    // the decode as failed (the rows' memory is not available).
    virtual bool Begin(int32_t width, int32_t height) = 0;
    // The 3 * width bytes row y is decoded into. Rows are asked for in steps:
    // the first row not done yet and up to kJpegBatchRows - 1 rows after it
    // (none past the last), all of which the step may write into before it
    // reports how many of them are done.
    virtual uint8_t* RowFor(int32_t y) = 0;
    // Rows 0 .. rows - 1 hold their final pixels.
    virtual void RowsDone(int32_t rows) = 0;
    // True when the sink is to be told the picture's metadata: the decode then
    // keeps the APP1 and APP2 segments and calls Metadata before Begin.
    virtual bool WantsMetadata() const { return false; }
    // Why the decode fails (Truncated, Unsupported or BadData) with libjpeg's
    // message; called just before it returns false, not for TooLarge.
    virtual void Failed(FailureKind /*kind*/, std::string /*detail*/) {}
    // exif: the first APP1 segment that holds EXIF, from its "Exif\0\0" on;
    // icc: the ICC profile joined from its APP2 segments. Each is null (size
    // 0) when the file has none; neither outlives the call.
    virtual void Metadata(const uint8_t* /*exif*/, size_t /*exifSize*/, const uint8_t* /*icc*/,
                          size_t /*iccSize*/) {}
    // The least size, as stored, the rows of the width x height picture are
    // of use at. Asked once, after Metadata and before Begin; the decode
    // then reduces the picture with libjpeg's DCT scaling to the smallest
    // size it offers of at least these sides (JpegScaleNumerator), and Begin
    // is told the size decoded. The full size unless the sink says otherwise.
    virtual StoredSize UsefulSize(int32_t width, int32_t height) { return {width, height}; }
    // The decode fails for a limit, not for the bytes: the header's pixels
    // are over maxPixels, or libjpeg's memory cap was reached.
    virtual void TooLarge() {}
    // As PictureSink::Afford, before libjpeg allocates the picture's memory.
    virtual bool Afford(int32_t /*width*/, int32_t /*height*/, uint64_t /*decoderBytes*/) { return true; }
};

// The picture at full size in RGB (a grayscale picture spread to three equal
// channels, CMYK and YCCK pictures converted). None when the file cannot be
// opened or read, is not a JPEG file, libjpeg reports an error, or the picture's
// buffer cannot be allocated. Warnings are ignored: a truncated file decodes
// with what libjpeg supplies past its end.
std::optional<PixelBuffer> DecodeJpeg(const std::string& path);
std::optional<PixelBuffer> DecodeJpeg(const uint8_t* data, size_t size, const JpegDecodeLimits& limits = {});

// The same decode, rows handed to sink instead of kept: true when every row
// is done, false where DecodeJpeg gives none (or the sink's Begin refused).
bool DecodeJpegRows(const std::string& path, JpegRowSink& sink);
bool DecodeJpegRows(const uint8_t* data, size_t size, JpegRowSink& sink, const JpegDecodeLimits& limits = {});

// The width and height a JPEG file's header gives, read from its first bytes
// (a thumbnail's header is within the first few kilobytes); none when libjpeg
// finds no complete header there.
struct JpegSize {
    int32_t width = 0;
    int32_t height = 0;
};
std::optional<JpegSize> ReadJpegSize(const uint8_t* data, size_t size);

// JQuality as the encoder takes it: the number modulo 256.
int JpegQualityByte(int32_t jquality);

// libjpeg could not encode a thumbnail: errnum is ENOMEM when it ran out of
// memory, EINVAL otherwise (an empty thumbnail included).
class ThumbnailEncodeError : public std::runtime_error {
  public:
    explicit ThumbnailEncodeError(int errnum);
    int errnum;
};

// Encodes thumb as a JPEG file's bytes: baseline tables at quality (libjpeg
// limits it to 1..100), progressive on request. Throws ThumbnailEncodeError.
std::vector<uint8_t> EncodeThumbnailToMemory(const PixelBuffer& thumb, int quality, bool progressive);

// Creates or replaces the file at path with bytes. Throws InOutError when it
// cannot be created or written.
void WriteThumbnailFile(const std::string& path, const std::vector<uint8_t>& bytes);

// EncodeThumbnailToMemory written to path with WriteThumbnailFile; an encoding
// failure throws InOutError("write to", path, errnum) as well.
void EncodeThumbnail(const PixelBuffer& thumb, const std::string& path, int quality, bool progressive);

}  // namespace vellumar
