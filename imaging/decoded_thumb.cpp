/*
 * Turns encoded pictures and video poster frames into JPEG thumbnails held in memory. A decoder
 * feeds a ThumbnailBuilder, which must finish successfully before its result and thumbnail are
 * used; the encoder then supplies the JPEG bytes. Pictures given by path are read whole and passed
 * to the in-memory overload, while videos go to their decoder by path.
 */
#include "imaging/decoded_thumb.h"

#include <cstdint>

#include "base/file_io.h"
#include "imaging/heif_decoder.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_metadata.h"
#include "imaging/png_decoder.h"
#include "imaging/raw_decoder.h"
#include "imaging/thumbnail_builder.h"
#include "imaging/tiff_decoder.h"
#include "imaging/video_decoder.h"
#include "imaging/webp_decoder.h"

namespace vellumar {

bool DecodePicture(PictureFormat format, const uint8_t* data, size_t size, PictureSink& sink,
                   const DecodeLimits& limits) {
    switch (format) {
        case PictureFormat::Png:
            return DecodePng(data, size, sink, limits);
        case PictureFormat::WebP:
            return DecodeWebP(data, size, sink, limits);
        case PictureFormat::Tiff:
            return DecodeTiff(data, size, sink, limits);
        case PictureFormat::Heif:
        case PictureFormat::Avif:
            return DecodeHeif(data, size, sink, limits);
        case PictureFormat::Raw:
            return DecodeRaw(data, size, sink, limits);
        // A format with no case above is refused without touching the sink.
        default:
            return false;
    }
}

std::optional<ThumbnailResult> MakeDecodedThumb(PictureFormat format, const std::string& picturePath,
                                                const ThumbnailRequest& request) {
    FileBytes file;
    // Every outcome but a complete read gives no result, and this overload has no way to tell the
    // caller why.
    if (ReadWholeFile(picturePath, kDecodedMaxFileBytes, file) != FileRead::Read) return std::nullopt;
    return MakeDecodedThumb(format, file.data.get(), file.size, request);
}

std::optional<ThumbnailResult> MakeDecodedThumb(PictureFormat format, const uint8_t* data, size_t size,
                                                const ThumbnailRequest& request, DecodeFailure* failure,
                                                FailureReason* reason) {
    // RAW bypasses DecodePicture below because that function has no parameter for the box size,
    // which DecodeRaw needs to judge the embedded preview.
    ThumbnailBuilder builder(request);
    // A RAW file's embedded preview serves when it is at least the thumbnail.
    const bool decoded =
        format == PictureFormat::Raw
            ? DecodeRaw(data, size, builder, {}, RawOptions{request.boxWidth, request.boxHeight})
            : DecodePicture(format, data, size, builder);
    if (!decoded || !builder.Finish()) {
        // A reduced copy that fails to decode does not make the picture
        // broken: the picture itself is decoded instead.
        if (request.decodeScale != DecodeScale::Exact) {
            // The copy differs only in its scale, and an Exact request cannot enter this branch
            // again, so there is at most one retry. The failure reported is then that of the
            // full-size decode.
            ThumbnailRequest exact = request;
            exact.decodeScale = DecodeScale::Exact;
            return MakeDecodedThumb(format, data, size, exact, failure);
        }
        if (failure != nullptr) *failure = builder.Failure();
        if (reason != nullptr) *reason = builder.Reason();
        return std::nullopt;
    }
    ThumbnailResult result = builder.Result();
    // Metadata comes from the original bytes, and only once the thumbnail has been built.
    if (request.readMetadata) result.Metadata = ReadPictureMetadata(format, data, size);
    result.Jpeg = EncodeThumbnailToMemory(builder.Thumbnail(), JpegQualityByte(request.jpegQuality),
                                          request.progressive);
    return result;
}

std::optional<ThumbnailResult> MakeVideoThumb(PictureFormat format, const std::string& videoPath,
                                              const ThumbnailRequest& request, DecodeFailure* failure,
                                              int* readError) {
    ThumbnailBuilder builder(request);
    VideoFacts facts;
    // The decoder reports its own failures through failure and readError. Unlike a picture, a
    // video is not tried again at another scale.
    if (!DecodeVideoPoster(videoPath, format, builder, VideoLimits{}, &facts, failure, readError))
        return std::nullopt;
    if (!builder.Finish()) {
        // The decoder succeeded here but the builder could not finish, so the failure has to be
        // set by this function.
        if (failure != nullptr) *failure = DecodeFailure::BadBytes;
        return std::nullopt;
    }
    ThumbnailResult result = builder.Result();
    result.Video = true;
    result.VideoDurationMs = facts.durationMs;
    result.VideoPlayable = facts.browserPlayable;
    result.Jpeg = EncodeThumbnailToMemory(builder.Thumbnail(), JpegQualityByte(request.jpegQuality),
                                          request.progressive);
    return result;
}

}  // namespace vellumar
