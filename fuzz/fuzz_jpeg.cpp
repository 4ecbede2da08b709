// Arbitrary bytes through the JPEG thumbnail path: decode, fit, every scaling
// filter, and the thumbnail writer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/jpeg_codec.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"
#include "imaging/thumbnail_geometry.h"

namespace {

// The thumbnail is written to one file of this process, replaced every time.
const std::string& ThumbPath() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_jpeg_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        std::atexit([] { unlink(ThumbPath().c_str()); });
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellumar;
    // Headers can declare pictures of up to 65,500 x 65,500 pixels in a few
    // bytes; decoding those would only measure the machine.
    JpegDecodeLimits limits;
    limits.maxPixels = 1u << 20;
    limits.maxScans = 500;
    const std::optional<PixelBuffer> picture = DecodeJpeg(data, size, limits);
    if (!picture) return 0;
    const PixelBufferSource source(*picture);
    // The default box, and one chosen by the last two bytes (libjpeg ignores
    // what follows the end of the picture, so they vary the geometry alone).
    struct Pass {
        ThumbnailSize box;
        int quality;
        bool progressive;
    };
    const ThumbnailSize chosen{1 + data[size - 2], 1 + data[size - 1]};
    for (const Pass& pass : {Pass{{100, 75}, 80, false}, Pass{chosen, 0, true}}) {
        const ThumbnailSize fit =
            FitThumbnail(picture->width, picture->height, pass.box.width, pass.box.height);
        PixelBuffer thumb;
        if (!thumb.Allocate(fit.width, fit.height)) return 0;
        for (int32_t q = AverageInteger; q <= BestFloat; ++q)
            ScaleThumbnail(source, picture->width, picture->height, thumb, q);
        EncodeThumbnail(thumb, ThumbPath(), pass.quality, pass.progressive);
    }
    return 0;
}
