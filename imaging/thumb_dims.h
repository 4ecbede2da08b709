#pragma once

#include <cstdint>

namespace vellumar {

// The four numbers an internal thumbnail step reports on success.
struct ThumbDims {
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    int32_t ThumbnailWidth = 0;
    int32_t ThumbnailHeight = 0;
};

}  // namespace vellumar
