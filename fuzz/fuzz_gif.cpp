// LoadGif over arbitrary bytes, and the thumbnail filters over what it gives.
#include <cstddef>
#include <cstdint>

#include "imaging/gif_decoder.h"
#include "imaging/palette_source.h"
#include "imaging/pixel_buffer.h"
#include "imaging/scale_filters.h"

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
            vellumar::ScaleThumbnail(vellumar::PaletteSource(*picture), picture->Width, picture->Height,
                                     thumb, quality);
        }
    }
    return 0;
}
