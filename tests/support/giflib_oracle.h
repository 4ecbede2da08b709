// giflib as a second opinion for the GIF decoder's tests and bench.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vellumar::test {

// Bytes in memory as giflib's reader sees them: the input of OpenGifInMemory,
// to be kept alive until DGifCloseFile.
struct GifMemoryInput {
    const std::vector<uint8_t>* bytes = nullptr;
    size_t pos = 0;
};

// DGifOpen reading from in; null (error set) when giflib refuses the header.
GifFileType* OpenGifInMemory(GifMemoryInput& in, int* error);

struct OracleImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;  // rows from the top
};

// DGifOpen over the bytes and DGifSlurp; the last image, de-interlaced. None
// when giflib reports an error.
std::optional<OracleImage> GiflibDecodeLast(const std::vector<uint8_t>& bytes);

// A one-image GIF written by giflib's EGif functions with a global table of
// 2^bitsPerPixel entries; indices rows from the top (giflib is fed them in
// file order when interlaced).
std::vector<uint8_t> GiflibEncode(int width, int height, const std::vector<uint8_t>& indices,
                                  int bitsPerPixel, bool interlace);

}  // namespace vellumar::test
