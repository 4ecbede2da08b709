// RAW files, as DNG files libtiff writes in the test: the embedded preview
// when it is at least the thumbnail, else the half-size demosaic; the RAW's
// orientation either way; the limits; damaged files.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "imaging/decoded_thumb.h"
#include "imaging/jpeg_codec.h"
#include "imaging/raw_decoder.h"
#include "tests/support/dng_files.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {
namespace {

// The picture the decoder hands over, as given.
class Held : public PictureSink {
  public:
    bool Begin(const PictureLayout& l) override {
        layout = l;
        return picture.Allocate(l.width, l.height);
    }
    uint8_t* RowFor(int32_t y) override { return picture.Row(y); }
    void RowsDone(int32_t rows) override { done = rows; }
    void TooLarge() override { tooLarge = true; }
    PictureLayout layout;
    PixelBuffer picture;
    int32_t done = 0;
    bool tooLarge = false;
};

enum class Hue { Red, Green, Blue, Other };

Hue HueAt(const PixelBuffer& p, int x, int y) {
    const uint8_t* px = p.Row(y) + 3 * x;
    const int r = px[0], g = px[1], b = px[2];
    if (r > g + 60 && r > b + 60) return Hue::Red;
    if (g > r + 60 && g > b + 60) return Hue::Green;
    if (b > r + 60 && b > g + 60) return Hue::Blue;
    return Hue::Other;
}

class RawTest : public testing::Test {
  protected:
    std::string Dng(const std::string& name, const DngLayout& layout) {
        EXPECT_TRUE(WriteDng(tmp / name, layout));
        return ReadFile(tmp / name);
    }
    static const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

    // The thumbnail of the file in a box, decoded again, with the rendering used.
    std::optional<PixelBuffer> Thumb(const std::string& bytes, int box, ThumbnailResult* result) {
        ThumbnailRequest request;
        request.boxWidth = box;
        request.boxHeight = box;
        std::optional<ThumbnailResult> made =
            MakeDecodedThumb(PictureFormat::Raw, Bytes(bytes), bytes.size(), request);
        if (!made) return std::nullopt;
        *result = *made;
        return DecodeJpeg(made->Jpeg.data(), made->Jpeg.size());
    }

    TempDir tmp;
};

// The preview (green above) serves when it is at least the thumbnail and of
// the RAW's shape; otherwise the demosaic (red above, blue below) does. The
// picture's sizes are the RAW's either way.
TEST_F(RawTest, PreviewWhenLargeEnoughElseDemosaic) {
    struct Case {
        const char* name;
        DngPreview preview;
        int previewWidth, previewHeight;
        int box;
        RawRendering rendering;
    };
    const std::vector<Case> cases = {
        {"bitmap", DngPreview::Bitmap, 120, 90, 100, RawRendering::Preview},
        {"jpeg", DngPreview::Jpeg, 120, 90, 100, RawRendering::Preview},
        {"exactly the thumbnail", DngPreview::Bitmap, 100, 75, 100, RawRendering::Preview},
        {"smaller than the thumbnail", DngPreview::Bitmap, 60, 45, 100, RawRendering::Demosaic},
        {"small jpeg", DngPreview::Jpeg, 64, 48, 100, RawRendering::Demosaic},
        {"another shape", DngPreview::Bitmap, 120, 60, 100, RawRendering::Demosaic},
        {"none", DngPreview::None, 0, 0, 100, RawRendering::Demosaic},
        {"small preview, small box", DngPreview::Bitmap, 60, 45, 40, RawRendering::Preview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DngLayout layout;
        layout.preview = c.preview;
        layout.previewWidth = c.previewWidth;
        layout.previewHeight = c.previewHeight;
        const std::string bytes = Dng("a.dng", layout);
        RawOptions options;
        options.boxWidth = c.box;
        options.boxHeight = c.box;
        Held held;
        RawRendering rendering = RawRendering::None;
        ASSERT_TRUE(DecodeRaw(Bytes(bytes), bytes.size(), held, {}, options, &rendering));
        EXPECT_EQ(rendering, c.rendering);
        EXPECT_EQ(held.done, held.layout.height);
        if (c.rendering == RawRendering::Demosaic) {
            EXPECT_EQ(held.layout.width, 64);  // half size
            EXPECT_EQ(held.layout.height, 48);
        }
        EXPECT_EQ(held.layout.fullWidth, 128);
        EXPECT_EQ(held.layout.fullHeight, 96);

        ThumbnailResult result;
        const std::optional<PixelBuffer> thumb = Thumb(bytes, c.box, &result);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(result.PictureWidth, 128);
        EXPECT_EQ(result.PictureHeight, 96);
        EXPECT_EQ(thumb->width, c.box);
        const int x = thumb->width / 2;
        const bool preview = c.rendering == RawRendering::Preview;
        EXPECT_EQ(HueAt(*thumb, x, thumb->height / 5), preview ? Hue::Green : Hue::Red);
        EXPECT_EQ(HueAt(*thumb, x, thumb->height * 4 / 5), preview ? Hue::Other : Hue::Blue);
    }
}

// Stored on its side (orientation 6: turned a quarter clockwise to be shown):
// preview and demosaic both come out upright, the stored top on the right.
TEST_F(RawTest, OrientationTurnsBothRenderings) {
    for (const DngPreview preview : {DngPreview::Bitmap, DngPreview::None}) {
        SCOPED_TRACE(preview == DngPreview::None ? "demosaic" : "preview");
        DngLayout layout;
        layout.orientation = 6;
        layout.preview = preview;
        const std::string bytes = Dng("side.dng", layout);
        ThumbnailResult result;
        const std::optional<PixelBuffer> thumb = Thumb(bytes, 80, &result);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(result.PictureWidth, 96);
        EXPECT_EQ(result.PictureHeight, 128);
        EXPECT_EQ(thumb->width, 60);
        EXPECT_EQ(thumb->height, 80);
        const Hue top = preview == DngPreview::None ? Hue::Red : Hue::Green;
        EXPECT_EQ(HueAt(*thumb, thumb->width * 4 / 5, thumb->height / 2), top);
        EXPECT_NE(HueAt(*thumb, thumb->width / 5, thumb->height / 2), top);
    }
}

// A sensor larger than the pixel limit is refused as too large before it
// is unpacked; cut and damaged files are refused; a demosaic over its time
// is given up.
TEST_F(RawTest, LimitsAndDamagedFiles) {
    const std::string bytes = Dng("plain.dng", DngLayout{});
    Held held;
    EXPECT_FALSE(DecodeRaw(Bytes(bytes), bytes.size(), held, {.maxPixels = 128 * 96 - 1}));
    EXPECT_TRUE(held.tooLarge);
    EXPECT_EQ(held.done, 0);
    Held whole;
    EXPECT_TRUE(DecodeRaw(Bytes(bytes), bytes.size(), whole, {.maxPixels = 128 * 96}));

    for (const size_t keep : {size_t{8}, size_t{200}, bytes.size() / 3}) {
        SCOPED_TRACE(keep);
        Held cut;
        EXPECT_FALSE(DecodeRaw(Bytes(bytes), keep, cut));
        EXPECT_FALSE(cut.tooLarge);
    }
    const std::string noise(5000, '\x5a');
    Held garbage;
    EXPECT_FALSE(DecodeRaw(Bytes(noise), noise.size(), garbage));

    DngLayout large;
    large.width = 3000;
    large.height = 2000;
    const std::string big = Dng("large.dng", large);
    Held late;
    RawOptions hurried;
    hurried.timeLimitMs = 1;
    EXPECT_FALSE(DecodeRaw(Bytes(big), big.size(), late, {}, hurried));
    EXPECT_EQ(late.done, 0);
}

}  // namespace
}  // namespace vellumar::test
