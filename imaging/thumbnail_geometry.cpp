#include "imaging/thumbnail_geometry.h"

#include <algorithm>
#include <cmath>

namespace vellumar {

namespace {

// The rounded quotient as a thumbnail side. The quotient never exceeds the
// box side it was fitted against, so the conversion cannot overflow.
int32_t Side(long double quotient) {
    const long double rounded = rintl(quotient);
    if (!(rounded >= 1.0L)) return 1;
    if (rounded > 2147483647.0L) return 2147483647;
    return static_cast<int32_t>(rounded);
}

}  // namespace

ThumbnailSize FitThumbnail(int32_t pictureWidth, int32_t pictureHeight, int32_t boxWidth, int32_t boxHeight) {
    const long double pw = std::max<int32_t>(pictureWidth, 1);
    const long double ph = std::max<int32_t>(pictureHeight, 1);
    const long double widthRatio = pw / static_cast<long double>(std::max<int32_t>(boxWidth, 1));
    const long double heightRatio = ph / static_cast<long double>(std::max<int32_t>(boxHeight, 1));
    const long double ratio = widthRatio > heightRatio ? widthRatio : heightRatio;
    return ThumbnailSize{Side(pw / ratio), Side(ph / ratio)};
}

}  // namespace vellumar
