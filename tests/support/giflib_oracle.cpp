/*
 * Decodes and writes GIFs through giflib without touching the disk. Two callbacks connect giflib
 * to memory through its UserData pointer: reading advances a position in a GifMemoryInput, writing
 * appends to a byte vector. Whatever UserData points at must therefore stay in place until the
 * file is closed.
 */
#include "tests/support/giflib_oracle.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/gif_encoder.h"

namespace vellumar::test {

namespace {

int ReadFromMemory(GifFileType* gif, GifByteType* dst, int n) {
    auto* in = static_cast<GifMemoryInput*>(gif->UserData);
    // pos never passes the size, so the subtraction cannot wrap. At the end of the data the count
    // falls short of n, which is how giflib notices a truncated file.
    const size_t k = std::min(static_cast<size_t>(n), in->bytes->size() - in->pos);
    std::memcpy(dst, in->bytes->data() + in->pos, k);
    in->pos += k;
    return static_cast<int>(k);
}

int WriteToMemory(GifFileType* gif, const GifByteType* src, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), src, src + n);
    return n;
}

}  // namespace

// giflib keeps the address of in, not a copy.
GifFileType* OpenGifInMemory(GifMemoryInput& in, int* error) { return DGifOpen(&in, ReadFromMemory, error); }

std::optional<OracleImage> GiflibDecodeLast(const std::vector<uint8_t>& bytes) {
    GifMemoryInput in{&bytes, 0};
    int error = 0;
    GifFileType* gif = OpenGifInMemory(in, &error);
    if (!gif) return std::nullopt;
    std::optional<OracleImage> result;
    // DGifSlurp reads the whole file, so an error in any image yields no result, even if earlier
    // images were good.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage& image = gif->SavedImages[gif->ImageCount - 1];
        OracleImage out;
        out.width = image.ImageDesc.Width;
        out.height = image.ImageDesc.Height;
        const size_t n = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
        // Copied out before DGifCloseFile, which frees the saved images.
        out.indices.assign(image.RasterBits, image.RasterBits + n);
        result = std::move(out);
    }
    DGifCloseFile(gif, &error);
    return result;
}

std::vector<uint8_t> GiflibEncode(int width, int height, const std::vector<uint8_t>& indices,
                                  int bitsPerPixel, bool interlace) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    const int colours = 1 << bitsPerPixel;
    std::vector<GifColorType> colors(static_cast<size_t>(colours));
    for (int k = 0; k < colours; ++k)
        colors[static_cast<size_t>(k)] = {static_cast<GifByteType>(k), static_cast<GifByteType>(255 - k),
                                          static_cast<GifByteType>(k * 7)};
    // giflib accepts only power-of-two colour counts, which the shift guarantees. The map is a
    // separate allocation, freed below whether or not writing succeeded.
    ColorMapObject* map = GifMakeMapObject(colours, colors.data());
    bool ok = EGifPutScreenDesc(gif, width, height, bitsPerPixel, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, interlace, nullptr) == GIF_OK;
    std::vector<int> rows;
    if (interlace) {
        rows = InterlacedRowOrder(height);
    } else {
        for (int r = 0; r < height; ++r) rows.push_back(r);
    }
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    // giflib writes lines in the order it receives them, even with the interlace flag set, so the
    // reordering has to happen here.
    for (int r : rows) {
        if (!ok) break;
        // EGifPutLine takes a mutable line, so each row goes through a scratch buffer and indices
        // stays unchanged.
        std::memcpy(line.data(), indices.data() + static_cast<size_t>(r) * width, static_cast<size_t>(width));
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    // Closing also runs after a failed write, because it releases gif, and its own failure counts
    // as well.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    if (!ok) throw std::runtime_error("giflib could not write the GIF");
    return out;
}

}  // namespace vellumar::test
