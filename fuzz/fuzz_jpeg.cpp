// Arbitrary bytes through the JPEG thumbnail path: decode, fit, every scaling
// filter, and the thumbnail writer. One filter also runs while the picture is
// decoded, row by row and holding only the rows it still reads as
// MakeJpegThumb runs it; that decode must succeed exactly when the whole
// picture's does, and give exactly what the filter gives on the whole picture.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "imaging/jpeg_codec.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"
#include "imaging/thumbnail_geometry.h"

namespace {

using namespace vellumar;

// The thumbnail is written to one file of this process, replaced every time,
// and removed when the process ends.
struct ThumbFile {
    std::string path;
    ~ThumbFile() { unlink(path.c_str()); }
};

const std::string& ThumbPath() {
    static const ThumbFile file{[] {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_jpeg_XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        return name;
    }()};
    return file.path;
}

class ScaleWhileDecoding : public JpegRowSink {
  public:
    ScaleWhileDecoding(ThumbnailSize box, int32_t quality) : box_(box), quality_(quality) {}
    bool Begin(int32_t width, int32_t height) override {
        const ThumbnailSize fit = FitThumbnail(width, height, box_.width, box_.height);
        if (!thumb.Allocate(fit.width, fit.height)) std::abort();
        return streamed_.Start(width, height, thumb, quality_, kJpegBatchRows);
    }
    uint8_t* RowFor(int32_t y) override { return streamed_.Row(y); }
    void RowsDone(int32_t rows) override { streamed_.RowsDone(rows); }
    bool Done() const { return streamed_.Done(); }

    PixelBuffer thumb;

  private:
    ThumbnailSize box_;
    int32_t quality_;
    StreamedThumbnail streamed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The last bytes choose the second box and the filter run during the
    // decode; libjpeg ignores what follows the end of a picture, so they vary
    // the geometry alone.
    const ThumbnailSize chosen{1 + data[size - 2], 1 + data[size - 1]};
    const int32_t fusedQuality = data[size - 3] % 6;  // 5 stands for a quality out of range
    // Headers can declare pictures of up to 65,500 x 65,500 pixels in a few
    // bytes; decoding those would only measure the machine.
    JpegDecodeLimits limits;
    limits.maxPixels = 1u << 20;
    limits.maxScans = 500;
    ScaleWhileDecoding fused(chosen, fusedQuality);
    const bool streamed = DecodeJpegRows(data, size, fused, limits);
    const std::optional<PixelBuffer> picture = DecodeJpeg(data, size, limits);
    if (streamed != picture.has_value()) std::abort();
    if (!picture) return 0;
    if (!fused.Done()) std::abort();
    const PixelBufferSource source(*picture);
    struct Pass {
        ThumbnailSize box;
        int quality;
        bool progressive;
    };
    for (const Pass& pass : {Pass{{100, 75}, 80, false}, Pass{chosen, 0, true}}) {
        const ThumbnailSize fit =
            FitThumbnail(picture->width, picture->height, pass.box.width, pass.box.height);
        PixelBuffer thumb;
        if (!thumb.Allocate(fit.width, fit.height)) return 0;
        for (int32_t q = AverageInteger; q <= BestFloat + 1; ++q) {
            ScaleThumbnail(source, picture->width, picture->height, thumb, q);
            if (q == fusedQuality && pass.box.width == chosen.width && pass.box.height == chosen.height &&
                std::memcmp(thumb.bytes.get(), fused.thumb.bytes.get(), thumb.ByteCount()) != 0)
                std::abort();
        }
        EncodeThumbnail(thumb, ThumbPath(), pass.quality, pass.progressive);
    }
    return 0;
}
