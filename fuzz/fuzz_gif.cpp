// LoadGif over arbitrary bytes, and the thumbnail filters over what it gives.
#include <cstddef>
#include <cstdint>

#include "imaging/gif_decoder.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"

namespace {

class PaletteSource {
  public:
    explicit PaletteSource(const vellumar::GifPicture& p)
        : indices_(p.Indices.data()), table_(p.ColourTable.data()), width_(static_cast<size_t>(p.Width)) {}
    const uint8_t* Pixel(int32_t x, int32_t y) const {
        return table_ +
               3 * static_cast<size_t>(indices_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)]);
    }

  private:
    const uint8_t* indices_;
    const uint8_t* table_;
    size_t width_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Reused, as the program reuses its one decoder. Huge images only cost
    // the clearing of their index array, which would slow the search down.
    static vellumar::GifDecoder decoder;
    static const bool limited = (decoder.SetPixelLimit(size_t{1} << 18), true);
    (void)limited;
    std::optional<vellumar::GifPicture> picture = decoder.LoadGif(data, size);
    if (!picture) return 0;
    if (picture->Indices.size() != static_cast<size_t>(picture->Width) * static_cast<size_t>(picture->Height))
        __builtin_trap();
    // Scaling is linear in the picture; keep the large ones to the decode.
    if (picture->Indices.size() <= (size_t{1} << 16)) {
        vellumar::PixelBuffer thumb;
        const int32_t quality = size > 0 ? data[size - 1] % 5 : 0;
        if (thumb.Allocate(7, 5)) {
            vellumar::ScaleThumbnail(PaletteSource(*picture), picture->Width, picture->Height, thumb,
                                     quality);
        }
    }
    return 0;
}
