#include "imaging/jpeg_thumb.h"

#include <exception>
#include <new>

#include "app/errors.h"
#include "app/settings.h"
#include "app/text.h"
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
    explicit ScaleWhileDecoding(const TGallerySettings& settings) : settings_(settings) {}

    bool Begin(int32_t width, int32_t height) override {
        width_ = width;
        height_ = height;
        // The box is read as FitThumbnail would read it after the decode; text
        // that is no number is reported once the picture has decoded, and only
        // then, so its rows are decoded into a few scratch rows.
        int32_t boxWidth = 0, boxHeight = 0;
        try {
            boxWidth = StrToInt(settings_.ThumbWidth);
            boxHeight = StrToInt(settings_.ThumbHeight);
        } catch (const ConversionError&) {
            boxError_ = std::current_exception();
            return scratch_.Allocate(width, kJpegBatchRows);
        }
        size_ = FitThumbnail(width, height, boxWidth, boxHeight);
        if (!thumb_.Allocate(size_.width, size_.height)) throw std::bad_alloc();
        return streamed_.Start(width, height, thumb_, settings_.SQuality, kJpegBatchRows);
    }

    uint8_t* RowFor(int32_t y) override {
        return boxError_ ? scratch_.Row(y % kJpegBatchRows) : streamed_.Row(y);
    }

    void RowsDone(int32_t rows) override {
        if (!boxError_) streamed_.RowsDone(rows);
    }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // The thumbnail of the decoded picture; throws the box's ConversionError
    // when it could not be read.
    const PixelBuffer& Finish(ThumbnailSize& size) const {
        if (boxError_) std::rethrow_exception(boxError_);
        size = size_;
        return thumb_;
    }

  private:
    const TGallerySettings& settings_;
    int32_t width_ = 0, height_ = 0;
    std::exception_ptr boxError_;
    PixelBuffer scratch_;
    ThumbnailSize size_;
    PixelBuffer thumb_;
    StreamedThumbnail streamed_;
};

}  // namespace

void MakeJpegThumb(const std::string& picturePath, const std::string& thumbPath,
                   const TGallerySettings& settings, ThumbDims& dims) {
    ScaleWhileDecoding scaling(settings);
    if (!DecodeJpegRows(picturePath, scaling)) return;
    dims.PictureWidth = scaling.width();
    dims.PictureHeight = scaling.height();
    ThumbnailSize size;
    const PixelBuffer& thumb = scaling.Finish(size);
    dims.ThumbnailWidth = size.width;
    dims.ThumbnailHeight = size.height;
    EncodeThumbnail(thumb, thumbPath, JpegQualityByte(StrToInt(settings.JQuality)), settings.PJPEG);
}

}  // namespace vellumar
