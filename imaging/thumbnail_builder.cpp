#include "imaging/thumbnail_builder.h"

#include <algorithm>
#include <new>

#include "imaging/colour_profile.h"
#include "imaging/memory_budget.h"

namespace vellumar {

ThumbnailBuilder::ThumbnailBuilder(const ThumbnailRequest& request) : request_(request) {}

ThumbnailBuilder::~ThumbnailBuilder() {
    if (request_.memory != nullptr && held_ > 0) request_.memory->Release(held_);
}

StoredSize ThumbnailBuilder::UsefulSize(int32_t width, int32_t height, int orientation) const {
    return LeastUsefulSize(request_.decodeScale, FeedsOf(request_), width, height, orientation);
}

namespace {

// What the builder holds for a width x height picture streamed through the
// filter: the rows the filter reads (about three thumbnail rows' worth of
// picture rows and a batch), and its per-column tables and sums.
uint64_t StreamedBytes(int32_t width, int32_t height, int32_t thumbHeight, int32_t batchRows) {
    const uint64_t perThumbRow = (static_cast<uint64_t>(height) + thumbHeight - 1) / std::max(thumbHeight, 1);
    const uint64_t rows = std::min<uint64_t>(height, 3 * perThumbRow + 4 + static_cast<uint64_t>(batchRows));
    return static_cast<uint64_t>(width) * (3 * rows + 24);
}

}  // namespace

bool ThumbnailBuilder::Hold(uint64_t bytes) {
    if (bytes > kWorkerDecodeBytes) return false;
    if (bytes <= held_) return true;
    // Only the part not held yet; waits until the other workers leave room.
    if (request_.memory != nullptr && !request_.memory->Acquire(bytes - held_)) return false;
    held_ = bytes;
    return true;
}

bool ThumbnailBuilder::Afford(int32_t width, int32_t height, uint64_t decoderBytes) {
    if (width < 1 || height < 1) return true;
    decoderBytes_ = decoderBytes;
    const ThumbnailSize fit = FitThumbnail(width, height, request_.boxWidth, request_.boxHeight);
    if (!Hold(decoderBytes + StreamedBytes(width, height, std::min(fit.width, fit.height), 16))) {
        tooLarge_ = true;
        return false;
    }
    return true;
}

bool ThumbnailBuilder::Begin(const PictureLayout& layout) {
    if (layout.width < 1 || layout.height < 1 || layout.batchRows < 1) return false;
    width_ = layout.width;
    height_ = layout.height;
    const bool reduced = layout.fullWidth > 0 && layout.fullHeight > 0;
    fullWidth_ = reduced ? layout.fullWidth : width_;
    fullHeight_ = reduced ? layout.fullHeight : height_;
    orientation_ = layout.orientation >= 1 && layout.orientation <= 8 ? layout.orientation : 1;
    // A picture is turned whole in memory; one beyond the pixel limit (only a
    // JPEG can be: its decoder has none) is scaled as stored instead. The
    // full size decides, so that a reduced decode gives the same sizes.
    if (static_cast<uint64_t>(fullWidth_) * static_cast<uint64_t>(fullHeight_) > kDefaultMaxPixels)
        orientation_ = 1;
    done_ = 0;
    colour_ = SrgbConversion::ForProfile(layout.iccProfile);
    const bool swapped = SwapsSides(orientation_);
    // Fitted to the picture's own size: a reduced decode changes no size.
    size_ = swapped ? FitThumbnail(fullHeight_, fullWidth_, request_.boxWidth, request_.boxHeight)
                    : FitThumbnail(fullWidth_, fullHeight_, request_.boxWidth, request_.boxHeight);
    // What the builder holds beside the decoder's own: a turned picture is
    // held whole while it is turned.
    const uint64_t own =
        StreamedBytes(width_, height_, std::min(size_.width, size_.height), layout.batchRows) +
        (orientation_ == 1 ? 0 : static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) * 3);
    if (!Hold(decoderBytes_ + own)) {
        tooLarge_ = true;
        return false;
    }
    if (!thumb_.Allocate(size_.width, size_.height)) throw std::bad_alloc();
    // The filter's state and the rows held are all that can fail here, for memory.
    const bool started =
        orientation_ == 1
            ? streamed_.Start(width_, height_, thumb_, request_.scaleQuality, layout.batchRows)
            : upright_.Start(width_, height_, orientation_) && batch_.Allocate(width_, layout.batchRows);
    if (!started) tooLarge_ = true;
    return started;
}

uint8_t* ThumbnailBuilder::RowFor(int32_t y) {
    return orientation_ == 1 ? streamed_.Row(y) : batch_.Row(y % batch_.height);
}

void ThumbnailBuilder::RowsDone(int32_t rows) {
    for (int32_t y = done_; y < rows; ++y) {
        uint8_t* row = RowFor(y);
        if (colour_) colour_->ConvertRow(row, width_);
        if (orientation_ != 1) upright_.PlaceRow(y, row);
    }
    done_ = std::max(done_, rows);
    if (orientation_ == 1) streamed_.RowsDone(rows);
}

bool ThumbnailBuilder::Finish() {
    if (done_ < height_) return false;
    if (orientation_ == 1) return streamed_.Done();
    const PixelBuffer& picture = upright_.Picture();
    ScaleThumbnail(PixelBufferSource(picture), picture.width, picture.height, thumb_, request_.scaleQuality);
    return true;
}

ThumbnailResult ThumbnailBuilder::Result() const {
    const bool swapped = SwapsSides(orientation_);
    return {swapped ? fullHeight_ : fullWidth_, swapped ? fullWidth_ : fullHeight_, size_.width,
            size_.height};
}

FailureReason ThumbnailBuilder::Reason() const {
    if (tooLarge_) return FailureReason{FailureKind::OverLimit, 0, {}};
    if (reason_.kind != FailureKind::None) return reason_;
    return FailureReason{FailureKind::BadData, 0, {}};
}

}  // namespace vellumar
