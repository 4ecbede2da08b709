// Makes a thumbnail from the rows a picture decoder hands over: converts them
// to sRGB when the picture's profile asks for it, turns the picture upright
// when its orientation asks for it, and scales it with the request's filter
// into the box, fitted to the picture as it is displayed. Only pictures of
// at most kDefaultMaxPixels pixels are turned (they are held whole while
// they are); larger ones stream through the filter as stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "imaging/memory_budget.h"
#include "imaging/orientation.h"
#include "imaging/picture_sink.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"
#include "imaging/thumbnail_geometry.h"
#include "imaging/thumbnail_request.h"

namespace vellumar {

class SrgbConversion;

class ThumbnailBuilder : public PictureSink {
  public:
    explicit ThumbnailBuilder(const ThumbnailRequest& request);
    ~ThumbnailBuilder() override;

    // The request's decode scale over its feeds (decode_scale.h).
    StoredSize UsefulSize(int32_t width, int32_t height, int orientation) const override;
    bool Begin(const PictureLayout& layout) override;
    uint8_t* RowFor(int32_t y) override;
    void RowsDone(int32_t rows) override;
    void TooLarge() override { tooLarge_ = true; }
    // Holds what the decoder says it needs and what the builder will need
    // beside it, against one worker's share (kWorkerDecodeBytes) and the
    // request's shared budget, waiting for room there; false, too large, when
    // it is more than a share. Begin holds again for a picture to be turned.
    bool Afford(int32_t width, int32_t height, uint64_t decoderBytes) override;
    void Failed(FailureKind kind, std::string detail) override {
        reason_ = FailureReason{kind, 0, std::move(detail)};
    }

    // After a decode that failed: bad bytes, or a limit (the decoder's, or
    // memory for the rows the builder holds).
    DecodeFailure Failure() const { return tooLarge_ ? DecodeFailure::TooLarge : DecodeFailure::BadBytes; }
    // The same, as exactly as the decoder told it: OverLimit for a limit,
    // else what the decoder said, else BadData.
    FailureReason Reason() const;

    // After a decode that succeeded: true when every row was done and the
    // thumbnail is complete.
    bool Finish();

    // The picture's sizes as displayed (sides swapped by a quarter turn) and
    // the thumbnail's.
    ThumbnailResult Result() const;
    const PixelBuffer& Thumbnail() const { return thumb_; }

  private:
    bool Hold(uint64_t bytes);

    const ThumbnailRequest& request_;
    int32_t width_ = 0, height_ = 0;          // as stored and decoded
    int32_t fullWidth_ = 0, fullHeight_ = 0;  // as stored
    int orientation_ = 1;
    int32_t done_ = 0;
    uint64_t decoderBytes_ = 0;  // what the decoder said it holds
    uint64_t held_ = 0;          // what is held for this decode (in request_.memory, when set)
    bool tooLarge_ = false;
    FailureReason reason_;
    ThumbnailSize size_;
    PixelBuffer thumb_;
    std::unique_ptr<SrgbConversion> colour_;
    // Upright pictures stream into the filter; turned ones are first
    // collected upright, their rows decoded into a batch.
    StreamedThumbnail streamed_;
    UprightPicture upright_;
    PixelBuffer batch_;
};

}  // namespace vellumar
