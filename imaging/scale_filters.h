// The five scaling filters that reduce (or enlarge) a decoded picture to its
// thumbnail. The JPEG and GIF paths share them through a pixel source.
//
// A pixel source is any type with
//     const uint8_t* Pixel(int32_t x, int32_t y) const;
// returning the 3 bytes of pixel (x, y) for 0 <= x < width, 0 <= y < height
// (the filters never ask for anything outside). A source may also offer
//     const uint8_t* RgbRow(int32_t y) const;
// returning the 3 * width contiguous pixel bytes of row y (three bytes per
// pixel as Pixel returns them, not palette indices); the filters then walk rows
// directly, which is faster. They may read one byte past a pixel that has
// another pixel after it in its row, never past the row. Sources are template
// arguments, so a pixel costs no virtual call.
//
// This header is what callers use: the two sources over PixelBuffers, the
// scaler, the streamed thumbnail and ScaleThumbnail. The filters themselves
// live in imaging/scale_kernels.h and are compiled once, in scale_filters.cpp,
// for the sources of this header and PaletteSource. Code that scales from a
// source of its own includes imaging/scale_kernels.h as well.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/pixel_buffer.h"
#include "imaging/scale_quality.h"

namespace vellumar {

// The source of a picture held in a PixelBuffer.
class PixelBufferSource {
  public:
    explicit PixelBufferSource(const PixelBuffer& buffer)
        : bytes_(buffer.bytes.get()), rowBytes_(buffer.RowBytes()) {}
    const uint8_t* RgbRow(int32_t y) const { return bytes_ + static_cast<size_t>(y) * rowBytes_; }
    const uint8_t* Pixel(int32_t x, int32_t y) const { return RgbRow(y) + 3 * static_cast<size_t>(x); }

  private:
    const uint8_t* bytes_;
    size_t rowBytes_;
};

// The source of a picture of which only a window of consecutive rows is held:
// row y lives in row y % ring.height of the buffer. The buffer is read at
// every call, so that it may be allocated after the source is made.
class RowRingSource {
  public:
    explicit RowRingSource(const PixelBuffer& ring) : ring_(ring) {}
    const uint8_t* RgbRow(int32_t y) const { return ring_.Row(y % ring_.height); }
    const uint8_t* Pixel(int32_t x, int32_t y) const { return RgbRow(y) + 3 * static_cast<size_t>(x); }

  private:
    const PixelBuffer& ring_;
};

namespace scale_detail {
// The filter chosen for one thumbnail, its tables and its work areas.
struct ScalePlan;
}  // namespace scale_detail

// Fills a thumbnail row by row as the rows of its picture become available:
// each thumbnail row is made as soon as every source row it reads is there,
// so a decoder can hand over rows while they are still in the cache. The
// filter, its tables and its work areas are set up (and allocated) by the
// constructor; Advance allocates nothing.
template <class Source>
class ThumbnailScaler {
  public:
    // thumb is already allocated at the thumbnail's size; quality is a
    // ScaleQuality, and one outside AverageInteger..BestFloat uses GoodFloat.
    // Positions that rounding places past the right or bottom edge read the
    // last column or row. src and thumb must outlive the scaler.
    ThumbnailScaler(const Source& src, int32_t width, int32_t height, PixelBuffer& thumb, int32_t quality);
    ~ThumbnailScaler();
    ThumbnailScaler(const ThumbnailScaler&) = delete;
    ThumbnailScaler& operator=(const ThumbnailScaler&) = delete;

    // Makes the thumbnail rows not made yet whose source rows all lie in the
    // first rowsReady rows of the picture, in order from the top.
    void Advance(int32_t rowsReady);

    bool Done() const { return next_ >= rowCount_; }

    // The most consecutive source rows that must be held at once: from the
    // first row any thumbnail row not made yet reads, to the last row the
    // next one to be made reads (0 for an empty thumbnail).
    int32_t RowWindow() const { return window_; }

  private:
    void MakeRow(int32_t j);

    const Source& src_;
    PixelBuffer& thumb_;
    std::unique_ptr<scale_detail::ScalePlan> plan_;
    int32_t next_ = 0;
    int32_t rowCount_ = 0;
    int32_t window_ = 0;
};

extern template class ThumbnailScaler<PixelBufferSource>;
extern template class ThumbnailScaler<RowRingSource>;

// A thumbnail made from a picture handed over row by row from the top, holding
// only the rows its filter still reads rather than the whole picture. The
// producer writes up to batchRows rows at a time, from the first row not done
// yet, and may write into all of them before it reports any done; the ring
// holds RowWindow() + batchRows - 1 rows (at most the picture's), which is
// exactly enough for no slot of a batch to hold a row still to be read: when a
// batch starts at row y, the next thumbnail row to be made still waits for a
// row at or past y, so neither it nor any later row reads a row before
// y - RowWindow() + 1.
class StreamedThumbnail {
  public:
    StreamedThumbnail() : source_(ring_) {}
    StreamedThumbnail(const StreamedThumbnail&) = delete;
    StreamedThumbnail& operator=(const StreamedThumbnail&) = delete;

    // Sets up the filter for a width x height picture into thumb (already
    // allocated at the thumbnail's size, and outliving this object), and
    // allocates the ring. False when a side is below 1, batchRows is below 1,
    // or the ring's memory is not available.
    bool Start(int32_t width, int32_t height, PixelBuffer& thumb, int32_t quality, int32_t batchRows);

    // The 3 * width bytes that source row y is to be written into.
    uint8_t* Row(int32_t y) { return ring_.Row(y % ring_.height); }
    // Source rows 0 .. rows - 1 hold their pixels: makes the thumbnail rows
    // that only read rows among them. Only after a Start that succeeded.
    void RowsDone(int32_t rows) { scaler_->Advance(rows); }

    bool Done() const { return scaler_ && scaler_->Done(); }
    int32_t HeldRows() const { return ring_.height; }
    int32_t RowWindow() const { return scaler_ ? scaler_->RowWindow() : 0; }

  private:
    PixelBuffer ring_;
    RowRingSource source_;
    std::optional<ThumbnailScaler<RowRingSource>> scaler_;
};

// Fills thumb (already allocated at the thumbnail's size) from the whole
// source picture of width x height with the filter quality, as
// ThumbnailScaler does.
template <class Source>
void ScaleThumbnail(const Source& src, int32_t width, int32_t height, PixelBuffer& thumb, int32_t quality) {
    ThumbnailScaler<Source> scaler(src, width, height, thumb, quality);
    scaler.Advance(height);
}

}  // namespace vellumar
