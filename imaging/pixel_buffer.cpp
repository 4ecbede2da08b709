/*
 * Computes and allocates the memory of a picture of 3 bytes per pixel, with a byte count of 0
 * standing for a size that cannot be had.
 */
#include "imaging/pixel_buffer.h"

#include <limits>
#include <new>

namespace vellumar {

size_t PixelBufferBytes(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return 0;
    // Fits 64 bits for any two int32_t sides: 3 * (2^31 - 1)^2 is about 1.38e19, below 2^64.
    const uint64_t count = 3 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Also keeps the count below what operator new[] and pointer arithmetic accept.
    if (count > static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max())) return 0;
    return static_cast<size_t>(count);
}

bool PixelBuffer::Allocate(int32_t newWidth, int32_t newHeight) {
    // The old pixels go first, so a failure leaves an empty buffer.
    bytes.reset();
    width = 0;
    height = 0;
    const size_t count = PixelBufferBytes(newWidth, newHeight);
    if (count == 0) return false;
    bytes.reset(new (std::nothrow) uint8_t[count]);
    if (!bytes) return false;
    width = newWidth;
    height = newHeight;
    return true;
}

}  // namespace vellumar
