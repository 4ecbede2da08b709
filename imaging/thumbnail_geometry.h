// The size of a thumbnail: the picture's proportions, fitted to the box in one direction.
#pragma once

#include <cstdint>

namespace vellumar {

struct ThumbnailSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Fits a picture of pictureWidth x pictureHeight into the box boxWidth x
// boxHeight (ThumbWidth, ThumbHeight), enlarging small pictures. Ratios and
// quotients are formed in long double and rounded half to even. A side that
// rounds to 0 (a very elongated picture) becomes 1, and a box side below 1 is
// taken as 1, so the result always has sides of at least 1.
ThumbnailSize FitThumbnail(int32_t pictureWidth, int32_t pictureHeight, int32_t boxWidth, int32_t boxHeight);

}  // namespace vellumar
