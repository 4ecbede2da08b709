/*
 * Makes a JPEG thumbnail from a GIF, given by path or as bytes in memory. Both entries check the
 * signature first, have the caller's decoder produce palette indices, and share one step that
 * scales and encodes them. Only the in-memory entry can tell why there is no result.
 */
#include "imaging/gif_thumb.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "base/file_io.h"
#include "imaging/gif_decoder.h"
#include "imaging/jpeg_codec.h"
#include "imaging/palette_source.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"
#include "imaging/thumbnail_geometry.h"

namespace vellumar {

namespace {

// True when the file can be opened and read and begins with "GIF" exactly.
bool HasGifSignature(const std::string& path) {
    uint8_t head[3];
    size_t got = 0;
    // The count is tested before the comparison, so a file under three bytes never has unfilled
    // parts of head compared.
    return ReadFileHead(path, head, sizeof head, got) == FileRead::Read && got == sizeof head &&
           std::memcmp(head, "GIF", 3) == 0;
}

// The picture's thumbnail; the picture is released once it is scaled.
ThumbnailResult ScaleGif(std::optional<GifPicture>& picture, const ThumbnailRequest& request) {
    const int32_t width = picture->Width;
    const int32_t height = picture->Height;
    const ThumbnailSize size = FitThumbnail(width, height, request.boxWidth, request.boxHeight);
    PixelBuffer thumb;
    // Running out of memory here leaves as an exception, not as an empty result, so *failure and
    // *reason stay unset.
    if (!thumb.Allocate(size.width, size.height)) throw std::bad_alloc();
    ScaleThumbnail(PaletteSource(*picture), width, height, thumb, request.scaleQuality);
    // Frees the index array, one byte per pixel, before the encoder needs memory; width and height
    // were copied out above for use after this.
    picture.reset();
    // GIF thumbnails are baseline whatever the request says.
    ThumbnailResult result;
    result.PictureWidth = width;
    result.PictureHeight = height;
    result.ThumbnailWidth = size.width;
    result.ThumbnailHeight = size.height;
    result.Jpeg = EncodeThumbnailToMemory(thumb, JpegQualityByte(request.jpegQuality), false);
    return result;
}

}  // namespace

std::optional<ThumbnailResult> MakeGifThumb(GifDecoder& decoder, const std::string& picturePath,
                                            const ThumbnailRequest& request) {
    if (!HasGifSignature(picturePath)) return std::nullopt;
    std::optional<GifPicture> picture = decoder.LoadGif(picturePath);
    if (!picture) return std::nullopt;
    return ScaleGif(picture, request);
}

std::optional<ThumbnailResult> MakeGifThumb(GifDecoder& decoder, const uint8_t* data, size_t size,
                                            const ThumbnailRequest& request, DecodeFailure* failure,
                                            FailureReason* reason) {
    const bool hasSignature = size >= 3 && std::memcmp(data, "GIF", 3) == 0;
    std::optional<GifPicture> picture;
    if (hasSignature) picture = decoder.LoadGif(data, size);
    if (!picture) {
        // The decoder's flags are reset only by LoadGif; without a signature it was not called,
        // and they would still describe an earlier picture.
        const bool tooLarge = hasSignature && decoder.RefusedTooLarge();
        if (failure != nullptr) *failure = tooLarge ? DecodeFailure::TooLarge : DecodeFailure::BadBytes;
        // Too large is tested first because the decoder can set both flags, when the bytes end
        // right at an image it refuses for its size. Only kind is written; code and detail keep
        // the caller's values.
        if (reason != nullptr)
            reason->kind = tooLarge                                 ? FailureKind::OverLimit
                           : hasSignature && decoder.RanOutOfData() ? FailureKind::Truncated
                                                                    : FailureKind::BadData;
        return std::nullopt;
    }
    return ScaleGif(picture, request);
}

}  // namespace vellumar
