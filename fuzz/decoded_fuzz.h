// What the fuzz targets of the decoded path share: arbitrary bytes through a
// format's decoder twice, once into a sink that keeps the whole stored picture
// and once into the thumbnail builder as the path runs it. Both must succeed
// or fail together; the fast decode scale gives the same sizes when it
// decodes; an upright picture without a profile must give exactly
// the thumbnail the filter makes of the whole picture; the thumbnail is
// written as the path writes it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/decoded_thumb.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_sink.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"
#include "imaging/thumbnail_builder.h"
#include "imaging/thumbnail_geometry.h"

namespace vellumar::fuzz {

class WholeStoredPicture : public PictureSink {
  public:
    bool Begin(const PictureLayout& l) override {
        if (l.batchRows < 1) std::abort();
        layout = l;
        return picture.Allocate(l.width, l.height);
    }
    uint8_t* RowFor(int32_t y) override {
        if (y < done || y >= layout.height || y >= done + layout.batchRows) std::abort();
        return picture.Row(y);
    }
    void RowsDone(int32_t rows) override {
        if (rows < done || rows > layout.height) std::abort();
        done = rows;
    }
    PictureLayout layout;
    PixelBuffer picture;
    int32_t done = 0;
};

inline const std::string& ThumbPath(const char* name) {
    static const std::string path = [name] {
        std::string templ = std::string("/tmp/") + name + "_XXXXXX";
        const int fd = mkstemp(templ.data());
        if (fd >= 0) close(fd);
        std::atexit([] { unlink(ThumbPath(nullptr).c_str()); });
        return templ;
    }();
    return path;
}

inline int RunDecodedPath(PictureFormat format, const char* name, const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    DecodeLimits limits;
    limits.maxPixels = uint64_t{1} << 20;  // larger pictures would only measure the machine
    ThumbnailRequest request;
    request.boxWidth = 1 + data[size - 1] % 97;
    request.boxHeight = 1 + data[size - 2] % 89;
    request.scaleQuality = data[size - 1] % 6;  // 5 stands for a quality out of range
    WholeStoredPicture whole;
    const bool decoded = DecodePicture(format, data, size, whole, limits);
    ThumbnailBuilder builder(request);
    const bool built = DecodePicture(format, data, size, builder, limits) && builder.Finish();
    if (decoded != built) std::abort();
    if (!built) return 0;
    if (whole.done != whole.layout.height) std::abort();
    const ThumbnailResult result = builder.Result();
    const bool swapped = whole.layout.orientation >= 5 && whole.layout.orientation <= 8;
    // A decoder that reduced the picture on the way tells its full size.
    const bool reduced = whole.layout.fullWidth > 0 && whole.layout.fullHeight > 0;
    const int32_t storedWidth = reduced ? whole.layout.fullWidth : whole.layout.width;
    const int32_t storedHeight = reduced ? whole.layout.fullHeight : whole.layout.height;
    if (result.PictureWidth != (swapped ? storedHeight : storedWidth)) std::abort();
    const ThumbnailSize fit =
        FitThumbnail(result.PictureWidth, result.PictureHeight, request.boxWidth, request.boxHeight);
    if (fit.width != result.ThumbnailWidth || fit.height != result.ThumbnailHeight) std::abort();
    const int orientation = whole.layout.orientation;
    if ((orientation < 2 || orientation > 8) && whole.layout.iccProfile.empty()) {
        PixelBuffer thumb;
        if (!thumb.Allocate(fit.width, fit.height)) std::abort();
        ScaleThumbnail(PixelBufferSource(whole.picture), whole.picture.width, whole.picture.height, thumb,
                       request.scaleQuality);
        if (std::memcmp(thumb.bytes.get(), builder.Thumbnail().bytes.get(), thumb.ByteCount()) != 0)
            std::abort();
    }
    EncodeThumbnail(builder.Thumbnail(), ThumbPath(name), 75, data[0] & 1);
    // The fast decode scale (a reduced copy the file holds, a scaled
    // decode) gives the same sizes whenever it decodes at all.
    request.decodeScale = DecodeScale::Fast;
    ThumbnailBuilder fast(request);
    if (DecodePicture(format, data, size, fast, limits) && fast.Finish()) {
        const ThumbnailResult reduced = fast.Result();
        if (reduced.PictureWidth != result.PictureWidth || reduced.PictureHeight != result.PictureHeight ||
            reduced.ThumbnailWidth != result.ThumbnailWidth ||
            reduced.ThumbnailHeight != result.ThumbnailHeight)
            std::abort();
    }
    return 0;
}

}  // namespace vellumar::fuzz
