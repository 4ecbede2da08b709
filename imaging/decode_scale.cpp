/*
 * Works out the smallest size at which a decoded picture still serves its outputs, and picks the
 * JPEG scaling step that reaches it.
 */
#include "imaging/decode_scale.h"

#include <algorithm>

#include "imaging/orientation.h"
#include "imaging/thumbnail_geometry.h"

namespace vellumar {

StoredSize LeastUsefulSize(DecodeScale scale, const DecodeFeeds& feeds, int32_t width, int32_t height,
                           int orientation) {
    const StoredSize full{width, height};
    if (scale != DecodeScale::Fast || feeds.Boxes().empty() || width < 1 || height < 1) return full;
    const bool swapped = SwapsSides(orientation);
    const int32_t shownWidth = swapped ? height : width, shownHeight = swapped ? width : height;
    int64_t needWidth = 1, needHeight = 1;  // as displayed
    for (const OutputBox& box : feeds.Boxes()) {
        const ThumbnailSize out = FitThumbnail(shownWidth, shownHeight, box.width, box.height);
        needWidth = std::max<int64_t>(needWidth, int64_t{kDecodeMargin} * out.width);
        needHeight = std::max<int64_t>(needHeight, int64_t{kDecodeMargin} * out.height);
    }
    // Back to the stored axes: a 4000 x 3000 picture of orientation 6 whose only output is 150 x
    // 200 needs 300 x 400 as displayed, so 400 x 300 as stored.
    const int64_t storedWidth = swapped ? needHeight : needWidth,
                  storedHeight = swapped ? needWidth : needHeight;
    return {static_cast<int32_t>(std::min<int64_t>(storedWidth, width)),
            static_cast<int32_t>(std::min<int64_t>(storedHeight, height))};
}

int JpegScaleNumerator(int32_t width, int32_t height, StoredSize least) {
    // Adding 7 rounds up: a side of 4001 at k = 1 gives 4008 / 8 = 501.
    auto scaled = [](int32_t side, int k) { return (int64_t{side} * k + 7) / 8; };
    for (int k = 1; k < 8; ++k)
        if (scaled(width, k) >= least.width && scaled(height, k) >= least.height) return k;
    return 8;
}

}  // namespace vellumar
