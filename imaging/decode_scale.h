// How small a decoder may make a picture while it decodes it. In the fast
// mode a decoder that can reduce a picture on the way (libjpeg's DCT scaling,
// libwebp's scaled decoding) produces the smallest size it offers that is
// still at least twice every output the decode feeds on both axes; the
// filter then scales that to each output exactly as it scales the full
// picture. The outputs' own sizes are always fitted to the full picture, so
// the mode changes pixels only, never a size.
#pragma once

#include <cstdint>
#include <vector>

namespace vellumar {

enum class DecodeScale : int32_t {
    Exact = 0,  // every picture decoded at its full size
    Fast = 1,   // decoded at the smallest useful size the decoder offers
};

// The box one output of a decode is fitted into, as FitThumbnail fits it.
struct OutputBox {
    int32_t width = 0;
    int32_t height = 0;
};

// Every output one decode feeds: the thumbnail's box first, then whatever
// else is made from the same decode (a larger thumbnail, a web-size copy).
// The part that makes such an output adds its box.
class DecodeFeeds {
  public:
    DecodeFeeds() = default;
    explicit DecodeFeeds(std::vector<OutputBox> boxes) : boxes_(std::move(boxes)) {}
    void Add(OutputBox box) { boxes_.push_back(box); }
    const std::vector<OutputBox>& Boxes() const { return boxes_; }

  private:
    std::vector<OutputBox> boxes_;
};

// A size in the picture's stored orientation.
struct StoredSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const StoredSize&) const = default;
};

// How many times an output's side the decoded picture's side must be.
inline constexpr int32_t kDecodeMargin = 2;

// The least size, as stored, a width x height stored picture of orientation
// (1..8; sides swapped by 5..8) is of use at for feeds: per axis the largest
// kDecodeMargin x side of any output fitted to the picture as displayed, and
// never more than the picture's own side. The full size for Exact, and for
// no feeds.
StoredSize LeastUsefulSize(DecodeScale scale, const DecodeFeeds& feeds, int32_t width, int32_t height,
                           int orientation);

// libjpeg-turbo's DCT scaling: the smallest numerator k of k/8 (1..8) whose
// output, ceil(side * k / 8) on each axis, is at least least on both.
int JpegScaleNumerator(int32_t width, int32_t height, StoredSize least);

}  // namespace vellumar
