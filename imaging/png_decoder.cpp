/*
 * Turns a PNG held in memory into RGB rows for a sink, using one libspng context per call. The
 * header is checked against the limits and the sink's memory budget before any pixel buffer is
 * allocated. Then the output format is chosen, the layout goes to the sink through Begin, and the
 * rows follow from the top. A picture without transparency needs no conversion, while the others
 * pass through an RGBA buffer and are blended over white.
 */
#include "imaging/png_decoder.h"

#include <spng.h>

#include <cstring>
#include <memory>
#include <new>

#include "imaging/orientation.h"

namespace vellumar {

namespace {

// Chunks beyond these sizes (a profile, EXIF or text) make the file broken
// rather than a large allocation.
constexpr size_t kMaxChunkBytes = size_t{16} << 20;
constexpr size_t kMaxChunkCacheBytes = size_t{64} << 20;

// Lets a unique_ptr own the context, so that each early return of the decode frees it.
struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// One decoded RGBA row (8 or 16 bits per sample) to RGB over white.
void ToRgb(const uint8_t* rgba, bool sixteen, int32_t width, uint8_t* out) {
    if (sixteen) {
        // libspng gives 16-bit RGBA samples in the machine's own byte order, so they can be read
        // as uint16_t directly.
        const auto* s = reinterpret_cast<const uint16_t*>(rgba);
        for (int32_t x = 0; x < width; ++x, s += 4, out += 3) {
            out[0] = OverWhite16(s[0], s[3]);
            out[1] = OverWhite16(s[1], s[3]);
            out[2] = OverWhite16(s[2], s[3]);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x, rgba += 4, out += 3) {
        const uint32_t a = rgba[3];
        // A shortcut with the same result as the blend: for alpha 255, (c * 255 + 127) / 255 is c
        // again.
        if (a == 255) {
            out[0] = rgba[0];
            out[1] = rgba[1];
            out[2] = rgba[2];
        } else {
            // Black at alpha 128, for example, gives (0 + 255 * 127 + 127) / 255 = 127.
            out[0] = OverWhite(rgba[0], a);
            out[1] = OverWhite(rgba[1], a);
            out[2] = OverWhite(rgba[2], a);
        }
    }
}

// Tells the sink why libspng stopped, and fails.
bool Fail(PictureSink& sink, int err) {
    const bool cut = err == SPNG_IO_EOF || err == SPNG_EOF;
    sink.Failed(cut ? FailureKind::Truncated : FailureKind::BadData, spng_strerror(err));
    return false;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, PictureSink& sink, const DecodeLimits& limits) {
    std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(0));
    if (!ctx) return false;
    spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCacheBytes);
    // The bytes are read in place, not copied, so data must stay valid until the decode ends.
    if (spng_set_png_buffer(ctx.get(), data, size) != 0) return false;
    spng_ihdr ihdr{};
    if (const int err = spng_get_ihdr(ctx.get(), &ihdr)) return Fail(sink, err);
    if (ihdr.width < 1 || ihdr.height < 1) return false;
    // The side checks make the casts to int32_t below lossless. The product is taken in 64 bits,
    // as 65536 x 65536 would wrap to 0 in 32.
    if (ihdr.width > INT32_MAX || ihdr.height > INT32_MAX ||
        static_cast<uint64_t>(ihdr.width) * ihdr.height > limits.maxPixels) {
        sink.TooLarge();
        return false;
    }
    const auto width = static_cast<int32_t>(ihdr.width);
    const auto height = static_cast<int32_t>(ihdr.height);
    const bool sixteen = ihdr.bit_depth == 16;
    // Pictures without any transparency decode as RGB straight into the
    // sink's rows; the others through RGBA, composited over white.
    spng_trns trns{};
    // A non-zero result of spng_get_trns means there is no tRNS chunk to apply. 16-bit pictures
    // take the RGBA path even when opaque, since ToRgb also rounds their samples to 8 bits.
    const bool opaque = !sixteen && ihdr.color_type != SPNG_COLOR_TYPE_GRAYSCALE_ALPHA &&
                        ihdr.color_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA &&
                        spng_get_trns(ctx.get(), &trns) != 0;
    const int fmt = opaque ? SPNG_FMT_RGB8 : sixteen ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    const size_t rowBytes = static_cast<size_t>(width) * (opaque ? 3 : sixteen ? 8 : 4);
    const bool interlaced = ihdr.interlace_method != 0;

    // libspng holds a few rows of the stored picture (up to 8 bytes a pixel);
    // an interlaced picture is decoded whole.
    const uint64_t decoderBytes =
        uint64_t{4} * 8 * static_cast<uint64_t>(width) +
        (interlaced ? static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height)
                    : static_cast<uint64_t>(rowBytes));
    // For a 1000 x 500 picture decoded as RGBA8 the sink is told 32000 + 4000 = 36000 bytes, or
    // 32000 + 2000000 when it is interlaced.
    if (!sink.Afford(width, height, decoderBytes)) {
        sink.TooLarge();
        return false;
    }
    std::unique_ptr<uint8_t[]> decoded;
    if (interlaced) {
        size_t bytes = 0;
        if (spng_decoded_image_size(ctx.get(), fmt, &bytes) != 0) return false;
        decoded.reset(new (std::nothrow) uint8_t[bytes]);
        if (!decoded) return false;
        if (const int err = spng_decode_image(ctx.get(), decoded.get(), bytes, fmt, SPNG_DECODE_TRNS))
            return Fail(sink, err);
    } else {
        // With no output buffer and the progressive flag this only prepares the decode; the pixels
        // come from spng_decode_row in the loop below.
        if (const int err =
                spng_decode_image(ctx.get(), nullptr, 0, fmt, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
            return Fail(sink, err);
        // One row is enough here, as ToRgb empties it before the next is decoded. Opaque rows go
        // straight into the sink's memory.
        if (!opaque) {
            decoded.reset(new (std::nothrow) uint8_t[rowBytes]);
            if (!decoded) return false;
        }
    }

    PictureLayout layout;
    layout.width = width;
    layout.height = height;
    spng_exif exif{};
    // A missing eXIf or iCCP chunk is no error: the orientation stays 1 and the profile empty.
    if (spng_get_exif(ctx.get(), &exif) == 0)
        layout.orientation = ExifOrientation(reinterpret_cast<const uint8_t*>(exif.data), exif.length);
    spng_iccp iccp{};
    if (spng_get_iccp(ctx.get(), &iccp) == 0 && iccp.profile != nullptr)
        layout.iccProfile.assign(iccp.profile, iccp.profile + iccp.profile_len);
    if (!sink.Begin(layout)) return false;

    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = sink.RowFor(y);
        // Null for an opaque picture that is not interlaced, where it is not used.
        const uint8_t* row = decoded.get();
        if (interlaced) {
            row += static_cast<size_t>(y) * rowBytes;
        } else {
            const int err = spng_decode_row(ctx.get(), opaque ? out : decoded.get(), rowBytes);
            // libspng answers the last row with SPNG_EOI instead of 0. On an earlier row the same
            // code means the picture ended too soon, and the decode fails.
            if (err != 0 && !(err == SPNG_EOI && y == height - 1)) return Fail(sink, err);
        }
        if (opaque && interlaced) {
            std::memcpy(out, row, rowBytes);
        } else if (!opaque) {
            ToRgb(row, sixteen, width, out);
        }
        sink.RowsDone(y + 1);
    }
    return true;
}

}  // namespace vellumar
