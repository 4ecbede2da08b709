#include "imaging/jpeg_thumb.h"

#include <new>

#include "imaging/jpeg_codec.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"
#include "imaging/thumbnail_geometry.h"

namespace vellumar {

namespace {

// Scales the picture while it is decoded: a thumbnail row is made as soon as
// the rows it reads are decoded, while they are still in the cache, and only
// the rows the filter still reads are held, never the whole picture. The
// result is the same as scaling the whole decoded picture.
class ScaleWhileDecoding : public JpegRowSink {
  public:
    explicit ScaleWhileDecoding(const ThumbnailRequest& request) : request_(request) {}

    bool Begin(int32_t width, int32_t height) override {
        width_ = width;
        height_ = height;
        size_ = FitThumbnail(width, height, request_.boxWidth, request_.boxHeight);
        if (!thumb_.Allocate(size_.width, size_.height)) throw std::bad_alloc();
        return streamed_.Start(width, height, thumb_, request_.scaleQuality, kJpegBatchRows);
    }

    uint8_t* RowFor(int32_t y) override { return streamed_.Row(y); }

    void RowsDone(int32_t rows) override { streamed_.RowsDone(rows); }

    ThumbnailResult Result() const {
        ThumbnailResult result;
        result.PictureWidth = width_;
        result.PictureHeight = height_;
        result.ThumbnailWidth = size_.width;
        result.ThumbnailHeight = size_.height;
        return result;
    }
    const PixelBuffer& Thumbnail() const { return thumb_; }

  private:
    const ThumbnailRequest& request_;
    int32_t width_ = 0, height_ = 0;
    ThumbnailSize size_;
    PixelBuffer thumb_;
    StreamedThumbnail streamed_;
};

}  // namespace

std::optional<ThumbnailResult> MakeJpegThumb(const std::string& picturePath,
                                             const ThumbnailRequest& request) {
    ScaleWhileDecoding scaling(request);
    if (!DecodeJpegRows(picturePath, scaling)) return std::nullopt;
    ThumbnailResult result = scaling.Result();
    result.Jpeg = EncodeThumbnailToMemory(scaling.Thumbnail(), JpegQualityByte(request.jpegQuality),
                                          request.progressive);
    return result;
}

}  // namespace vellumar
