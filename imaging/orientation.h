// The EXIF orientation: how a picture's stored rows are turned and mirrored
// for display, and the picture turned upright accordingly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/pixel_buffer.h"

namespace vellumar {

// The orientation an EXIF block gives (the TIFF header onwards, or with the
// "Exif\0\0" prefix of a JPEG APP1 segment before it), read with libexif: 1..8,
// or 1 when the block is missing, unreadable, has no orientation or a value
// outside 1..8.
int ExifOrientation(const uint8_t* exif, size_t size);

// Orientations 5..8 swap the sides: the picture is shown turned by a quarter.
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Collects the rows of a width x height stored picture into the upright
// picture its orientation shows.
class UprightPicture {
  public:
    // False when the picture's memory is not available.
    bool Start(int32_t width, int32_t height, int orientation);
    // Places stored row y (3 * width bytes).
    void PlaceRow(int32_t y, const uint8_t* row);
    const PixelBuffer& Picture() const { return upright_; }

  private:
    int32_t width_ = 0, height_ = 0;
    int orientation_ = 1;
    PixelBuffer upright_;
};

}  // namespace vellumar
