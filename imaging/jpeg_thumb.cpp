#include "imaging/jpeg_thumb.h"

#include <string_view>

#include "base/file_io.h"
#include "imaging/jpeg_codec.h"
#include "imaging/orientation.h"
#include "imaging/picture_metadata.h"
#include "imaging/picture_sink.h"
#include "imaging/thumbnail_builder.h"

namespace vellumar {

namespace {

// Scales the picture while it is decoded: a thumbnail row is made as soon as
// the rows it reads are decoded, while they are still in the cache, and only
// the rows the filter still reads are held, never the whole picture. The
// result is the same as scaling the whole decoded picture. A picture with an
// EXIF orientation other than 1 is turned upright, and one with an ICC
// profile other than sRGB converted to sRGB, as the decoded path does.
class ScaleWhileDecoding : public JpegRowSink {
  public:
    explicit ScaleWhileDecoding(PictureSink& builder) : builder_(builder) {}

    bool WantsMetadata() const override { return true; }

    void Metadata(const uint8_t* exif, size_t exifSize, const uint8_t* icc, size_t iccSize) override {
        layout_.orientation = ExifOrientation(exif, exifSize);
        if (icc != nullptr) layout_.iccProfile.assign(icc, icc + iccSize);
    }

    StoredSize UsefulSize(int32_t width, int32_t height) override {
        layout_.fullWidth = width;
        layout_.fullHeight = height;
        return builder_.UsefulSize(width, height, layout_.orientation);
    }

    bool Begin(int32_t width, int32_t height) override {
        layout_.width = width;
        layout_.height = height;
        layout_.batchRows = kJpegBatchRows;
        return builder_.Begin(layout_);
    }

    uint8_t* RowFor(int32_t y) override { return builder_.RowFor(y); }

    void RowsDone(int32_t rows) override { builder_.RowsDone(rows); }

    void TooLarge() override { builder_.TooLarge(); }

    bool Afford(int32_t width, int32_t height, uint64_t decoderBytes) override {
        return builder_.Afford(width, height, decoderBytes);
    }
    void Failed(FailureKind kind, std::string detail) override { builder_.Failed(kind, std::move(detail)); }

  private:
    PictureLayout layout_;
    PictureSink& builder_;
};

}  // namespace

bool DecodeJpegInto(const std::string& path, PictureSink& sink) {
    ScaleWhileDecoding decoding(sink);
    return DecodeJpegRows(path, decoding);
}

bool BuildJpegThumbnail(const uint8_t* data, size_t size, ThumbnailBuilder& builder) {
    ScaleWhileDecoding scaling(builder);
    return DecodeJpegRows(data, size, scaling) && builder.Finish();
}

std::optional<ThumbnailResult> MakeJpegThumb(const std::string& picturePath,
                                             const ThumbnailRequest& request) {
    // Read once: the decode and the metadata share the bytes. libjpeg refuses
    // anything that does not begin with the SOI marker, so a large file of
    // another kind is not read.
    FileBytes file;
    if (ReadWholeFile(picturePath, kJpegMaxFileBytes, file, std::string_view("\xFF\xD8", 2)) !=
        FileRead::Read)
        return std::nullopt;
    return MakeJpegThumb(file.data.get(), file.size, request);
}

std::optional<ThumbnailResult> MakeJpegThumb(const uint8_t* data, size_t size,
                                             const ThumbnailRequest& request, DecodeFailure* failure,
                                             FailureReason* reason) {
    ThumbnailBuilder builder(request);
    if (!BuildJpegThumbnail(data, size, builder)) {
        if (failure != nullptr) *failure = builder.Failure();
        if (reason != nullptr) *reason = builder.Reason();
        return std::nullopt;
    }
    ThumbnailResult result = builder.Result();
    if (request.readMetadata) result.Metadata = ReadPictureMetadata(PictureFormat::Jpeg, data, size);
    result.Jpeg = EncodeThumbnailToMemory(builder.Thumbnail(), JpegQualityByte(request.jpegQuality),
                                          request.progressive);
    return result;
}

}  // namespace vellumar
