// Vellumar's own GIF87a/GIF89a reader: palette indices and a colour table of
// the last image of a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumar {

struct GifPicture {
    int32_t Width = 0;  // of the image descriptor, not the logical screen
    int32_t Height = 0;
    std::vector<uint8_t> Indices;            // Width x Height, rows from the top
    std::array<uint8_t, 768> ColourTable{};  // 256 entries, in PixelBuffer channel order
};

// One decoder for the life of the program: its work areas are allocated on the
// first decode and reused. One decode at a time.
class GifDecoder {
  public:
    GifDecoder();
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    // None when the file cannot be opened or read, holds no image, or its
    // image has a side of 0 or cannot be allocated.
    std::optional<GifPicture> LoadGif(const std::string& path);
    // The same over bytes in memory.
    std::optional<GifPicture> LoadGif(const uint8_t* data, size_t size);

    // Images of more pixels than this count as ones whose index array cannot
    // be allocated. The default, 2^28, keeps a file of a few bytes from
    // claiming gigabytes; the fuzz target sets a smaller bound to stay fast.
    void SetPixelLimit(size_t maxPixels);

    // After a LoadGif that gave none: true when its image was over the pixel
    // limit or its index array could not be allocated, false for bad bytes.
    bool RefusedTooLarge() const;
    // After a LoadGif that gave none: true when the bytes ended before the
    // file's trailer (a file cut short).
    bool RanOutOfData() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vellumar
