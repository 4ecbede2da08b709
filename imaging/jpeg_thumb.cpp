#include "imaging/jpeg_thumb.h"

#include <new>
#include <optional>

#include "app/settings.h"
#include "app/text.h"
#include "imaging/jpeg_codec.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"
#include "imaging/thumbnail_geometry.h"

namespace vellumar {

void MakeJpegThumb(const std::string& picturePath, const std::string& thumbPath,
                   const TGallerySettings& settings, ThumbDims& dims) {
    std::optional<PixelBuffer> picture = DecodeJpeg(picturePath);
    if (!picture) return;
    const int32_t width = picture->width;
    const int32_t height = picture->height;
    dims.PictureWidth = width;
    dims.PictureHeight = height;
    const ThumbnailSize size =
        FitThumbnail(width, height, StrToInt(settings.ThumbWidth), StrToInt(settings.ThumbHeight));
    dims.ThumbnailWidth = size.width;
    dims.ThumbnailHeight = size.height;
    PixelBuffer thumb;
    if (!thumb.Allocate(size.width, size.height)) throw std::bad_alloc();
    ScaleThumbnail(PixelBufferSource(*picture), width, height, thumb, settings.SQuality);
    // The picture is not needed for the encoding; giving it back first keeps the peak lower.
    picture.reset();
    EncodeThumbnail(thumb, thumbPath, JpegQualityByte(StrToInt(settings.JQuality)), settings.PJPEG);
}

}  // namespace vellumar
