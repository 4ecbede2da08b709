#include "imaging/jpeg_thumb.h"

#include <new>
#include <optional>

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
// the rows it reads are decoded, while they are still in the cache, instead of
// in a second pass over the whole picture. The result is the same.
class ScaleWhileDecoding : public JpegRowSink {
  public:
    explicit ScaleWhileDecoding(const TGallerySettings& settings) : settings_(settings) {}

    void Begin(const PixelBuffer& picture) override {
        // The box is read as FitThumbnail would read it after the decode; text
        // that is no number is left to that point, where it is reported only
        // for a picture that decodes.
        int32_t boxWidth = 0, boxHeight = 0;
        try {
            boxWidth = StrToInt(settings_.ThumbWidth);
            boxHeight = StrToInt(settings_.ThumbHeight);
        } catch (const ConversionError&) {
            return;
        }
        size_ = FitThumbnail(picture.width, picture.height, boxWidth, boxHeight);
        if (!thumb_.Allocate(size_.width, size_.height)) throw std::bad_alloc();
        source_.emplace(picture);
        scaler_.emplace(*source_, picture.width, picture.height, thumb_, settings_.SQuality);
    }

    void RowsDone(int32_t rows) override {
        if (scaler_) scaler_->Advance(rows);
    }

    // The thumbnail of the decoded picture, made now if it could not be made
    // during the decode.
    PixelBuffer& Finish(const PixelBuffer& picture, ThumbnailSize& size) {
        if (scaler_) {
            scaler_->Advance(picture.height);
            size = size_;
            return thumb_;
        }
        size = FitThumbnail(picture.width, picture.height, StrToInt(settings_.ThumbWidth),
                            StrToInt(settings_.ThumbHeight));
        if (!thumb_.Allocate(size.width, size.height)) throw std::bad_alloc();
        ScaleThumbnail(PixelBufferSource(picture), picture.width, picture.height, thumb_, settings_.SQuality);
        return thumb_;
    }

  private:
    const TGallerySettings& settings_;
    ThumbnailSize size_;
    PixelBuffer thumb_;
    std::optional<PixelBufferSource> source_;
    std::optional<ThumbnailScaler<PixelBufferSource>> scaler_;
};

}  // namespace

void MakeJpegThumb(const std::string& picturePath, const std::string& thumbPath,
                   const TGallerySettings& settings, ThumbDims& dims) {
    ScaleWhileDecoding scaling(settings);
    std::optional<PixelBuffer> picture = DecodeJpeg(picturePath, &scaling);
    if (!picture) return;
    dims.PictureWidth = picture->width;
    dims.PictureHeight = picture->height;
    ThumbnailSize size;
    const PixelBuffer& thumb = scaling.Finish(*picture, size);
    dims.ThumbnailWidth = size.width;
    dims.ThumbnailHeight = size.height;
    // The picture is not needed for the encoding; giving it back first keeps the peak lower.
    picture.reset();
    EncodeThumbnail(thumb, thumbPath, JpegQualityByte(StrToInt(settings.JQuality)), settings.PJPEG);
}

}  // namespace vellumar
