// A picture in memory: 3 bytes per pixel, rows from the top, no padding, so
// pixel (x, y) begins at byte 3 * (y * width + x).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vellumar {

struct PixelBuffer {
    int32_t width = 0;
    int32_t height = 0;
    // Left uninitialised by Allocate: the decoder and the filters write every byte.
    std::unique_ptr<uint8_t[]> bytes;

    // Sizes the buffer for width x height pixels. False, with the buffer left
    // empty, when a side is below 1, 3 * width * height does not fit in memory's
    // address range, or the memory is not available.
    bool Allocate(int32_t newWidth, int32_t newHeight);

    size_t ByteCount() const { return 3 * static_cast<size_t>(width) * static_cast<size_t>(height); }
    size_t RowBytes() const { return 3 * static_cast<size_t>(width); }
    uint8_t* Row(int32_t y) { return bytes.get() + static_cast<size_t>(y) * RowBytes(); }
    const uint8_t* Row(int32_t y) const { return bytes.get() + static_cast<size_t>(y) * RowBytes(); }
};

// The byte count of a width x height buffer, or 0 when a side is below 1 or
// the count does not fit in size_t.
size_t PixelBufferBytes(int32_t width, int32_t height);

}  // namespace vellumar
