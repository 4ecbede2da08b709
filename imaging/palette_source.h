// A GIF picture seen by the scaling filters through its colour table: pixel
// (x, y) is the table entry of the index stored there. It offers Pixel() only,
// never RgbRow(), since its rows hold indices, not colours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/gif_decoder.h"
#include "imaging/scale_filters.h"

namespace vellumar {

class PaletteSource {
  public:
    explicit PaletteSource(const GifPicture& picture)
        : indices_(picture.Indices.data()),
          table_(picture.ColourTable.data()),
          width_(static_cast<size_t>(picture.Width)) {}

    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return table_ +
               3 * static_cast<size_t>(indices_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)]);
    }

  private:
    const uint8_t* indices_;
    const uint8_t* table_;
    size_t width_;
};

// Compiled once, in scale_filters.cpp.
extern template class ThumbnailScaler<PaletteSource>;

}  // namespace vellumar
