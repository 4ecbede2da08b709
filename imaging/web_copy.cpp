/*
 * Makes a thumbnail and a larger web-size JPEG from a single decode of a picture or a video's
 * poster frame. MakeThumbnailAndWebCopy picks the decoder by format and gives it a TwoSizes sink,
 * which copies each decoded row to two ThumbnailBuilders. The decoder calls Begin, then RowFor and
 * RowsDone batch by batch, and Finish encodes both results once the decoder has succeeded.
 * WebCopyBox sets the larger output's bounds, both for the choice of decode scale and for the copy
 * itself.
 */
#include "imaging/web_copy.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/file_io.h"
#include "imaging/decoded_thumb.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_thumb.h"
#include "imaging/picture_sink.h"
#include "imaging/pixel_buffer.h"
#include "imaging/raw_decoder.h"
#include "imaging/thumbnail_builder.h"
#include "imaging/video_decoder.h"

namespace vellumar {

namespace {

// Larger files are refused rather than read whole, as on the thumbnail paths.
constexpr size_t kMaxFileBytes = size_t{1} << 30;

// Hands every decoded row to both builders. The web-size box is known only
// once the picture's size is, at Begin.
class TwoSizes : public PictureSink {
  public:
    TwoSizes(const ThumbnailRequest& thumbnail, const WebCopyRequest& web)
        : thumbRequest_(thumbnail), web_(web), thumb_(thumbRequest_), large_(largeRequest_) {}

    // The fast decode scale over both outputs: the thumbnail's box (and any
    // other of the request) and the web-size copy's.
    StoredSize UsefulSize(int32_t width, int32_t height, int orientation) const override {
        // An orientation outside 1 to 8 counts as 1. The box is meant for the picture as shown:
        // 4000 by 3000 stored with a quarter turn is measured as 3000 by 4000.
        const bool swapped = SwapsSides(orientation >= 1 && orientation <= 8 ? orientation : 1);
        const ThumbnailRequest large =
            WebCopyBox(swapped ? height : width, swapped ? width : height, web_, thumbRequest_.scaleQuality);
        // The copy's box joins the thumbnail's, so the decoder does not shrink the picture below
        // what the larger output needs.
        DecodeFeeds feeds = FeedsOf(thumbRequest_);
        feeds.Add(OutputBox{large.boxWidth, large.boxHeight});
        return LeastUsefulSize(thumbRequest_.decodeScale, feeds, width, height, orientation);
    }

    bool Begin(const PictureLayout& layout) override {
        if (layout.width < 1 || layout.height < 1 || layout.batchRows < 1) return false;
        const int orientation = layout.orientation >= 1 && layout.orientation <= 8 ? layout.orientation : 1;
        const bool swapped = SwapsSides(orientation);
        // The copy's box is the picture's own size's, however it was decoded.
        const bool reduced = layout.fullWidth > 0 && layout.fullHeight > 0;
        const int32_t width = reduced ? layout.fullWidth : layout.width;
        const int32_t height = reduced ? layout.fullHeight : layout.height;
        // Must be set before large_.Begin, as the request was still a default one when large_ was
        // constructed.
        largeRequest_ =
            WebCopyBox(swapped ? height : width, swapped ? width : height, web_, thumbRequest_.scaleQuality);
        // Holds one batch of rows and not the picture. Running out of memory leaves as an
        // exception, while a refused layout returns false.
        if (!batch_.Allocate(layout.width, layout.batchRows)) throw std::bad_alloc();
        done_ = 0;
        return thumb_.Begin(layout) && large_.Begin(layout);
    }

    // Rows reuse the batch in turn: with 16 rows a batch, row 35 is written to slot 3. A decoder
    // must therefore report a batch with RowsDone before it starts the next.
    uint8_t* RowFor(int32_t y) override { return batch_.Row(y % batch_.height); }

    // The argument is the total finished so far, so the new rows are those from done_ up to it.
    // They are copied to both builders before either is told, and a repeated total does nothing.
    void RowsDone(int32_t rows) override {
        for (int32_t y = done_; y < rows; ++y) {
            const uint8_t* row = batch_.Row(y % batch_.height);
            std::memcpy(thumb_.RowFor(y), row, batch_.RowBytes());
            std::memcpy(large_.RowFor(y), row, batch_.RowBytes());
        }
        if (rows > done_) {
            thumb_.RowsDone(rows);
            large_.RowsDone(rows);
            done_ = rows;
        }
    }

    // Call it once, after the decoder has returned true. Either builder failing means no result at
    // all, never one picture without the other.
    std::optional<ThumbnailAndWebCopy> Finish() {
        if (!thumb_.Finish() || !large_.Finish()) return std::nullopt;
        ThumbnailAndWebCopy out{thumb_.Result(), large_.Result()};
        out.thumbnail.Jpeg = EncodeThumbnailToMemory(
            thumb_.Thumbnail(), JpegQualityByte(thumbRequest_.jpegQuality), thumbRequest_.progressive);
        // The thumbnail follows its request's quality and progressive setting; the web copy is
        // progressive throughout, with its quality held to 1 to 100.
        out.web.Jpeg =
            EncodeThumbnailToMemory(large_.Thumbnail(), std::clamp(web_.jpegQuality, 1, 100), true);
        return out;
    }

  private:
    const ThumbnailRequest thumbRequest_;
    const WebCopyRequest web_;
    ThumbnailRequest largeRequest_;
    ThumbnailBuilder thumb_;
    ThumbnailBuilder large_;
    PixelBuffer batch_;
    int32_t done_ = 0;
};

}  // namespace

// Keeps a small picture from being enlarged. With bounds of 2048 by 2048, an 800 by 600 picture
// gets a box of 800 by 600, while 3000 by 500, too wide, gets the full 2048 by 2048. Sizes and
// bounds below 1 are raised to 1, so the box is never empty.
ThumbnailRequest WebCopyBox(int32_t width, int32_t height, const WebCopyRequest& web, int32_t scaleQuality) {
    ThumbnailRequest box;
    box.scaleQuality = scaleQuality;
    const int32_t maxWidth = std::max(web.maxWidth, 1);
    const int32_t maxHeight = std::max(web.maxHeight, 1);
    const bool fits = width <= maxWidth && height <= maxHeight;
    box.boxWidth = fits ? std::max(width, 1) : maxWidth;
    box.boxHeight = fits ? std::max(height, 1) : maxHeight;
    return box;
}

std::optional<ThumbnailAndWebCopy> MakeThumbnailAndWebCopy(PictureFormat format, const std::string& path,
                                                           const ThumbnailRequest& thumbnail,
                                                           const WebCopyRequest& web) {
    TwoSizes sizes(thumbnail, web);
    if (format == PictureFormat::Jpeg) {
        if (!DecodeJpegInto(path, sizes)) return std::nullopt;
        return sizes.Finish();
    }
    // A video's poster frame makes both, read where the video lies.
    if (IsVideoFormat(format)) {
        if (!DecodeVideoPoster(path, format, sizes)) return std::nullopt;
        return sizes.Finish();
    }
    // Checked before the file is read, so an unsupported format costs no reading.
    if (!IsDecodedPathFormat(format)) return std::nullopt;
    FileBytes file;
    if (ReadWholeFile(path, kMaxFileBytes, file) != FileRead::Read) return std::nullopt;
    // A RAW file's embedded preview serves when it is at least the copy's bound.
    const bool decoded =
        format == PictureFormat::Raw
            ? DecodeRaw(file.data.get(), file.size, sizes, {}, RawOptions{web.maxWidth, web.maxHeight})
            : DecodePicture(format, file.data.get(), file.size, sizes);
    if (!decoded) return std::nullopt;
    return sizes.Finish();
}

}  // namespace vellumar
