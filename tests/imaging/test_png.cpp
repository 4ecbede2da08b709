#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "imaging/png_decoder.h"
#include "tests/imaging/decoded_reference.h"

namespace vellumar::test {
namespace {

struct PngVariant {
    const char* name;
    bool alphaSource;                  // converted from an RGBA picture
    std::vector<std::string> options;  // convert's options before the output
    const char* output;                // the output's coder prefix
    int depth;                         // of the independent decode
};

const std::vector<PngVariant> kVariants = {
    {"rgb", false, {}, "PNG24:", 8},
    {"grey",
     false,
     {"-colorspace", "Gray", "-define", "png:color-type=0", "-define", "png:bit-depth=8"},
     "PNG:",
     8},
    {"grey_alpha", true, {"-colorspace", "Gray", "-define", "png:color-type=4"}, "PNG:", 8},
    {"palette", false, {"-colors", "200"}, "PNG8:", 8},
    {"palette_trns", true, {"-channel", "A", "-threshold", "50%", "+channel", "-colors", "100"}, "PNG8:", 8},
    {"alpha", true, {}, "PNG32:", 8},
    {"rgb16", false, {"-depth", "16", "-evaluate", "multiply", "0.93"}, "PNG48:", 16},
    {"rgba16", true, {"-depth", "16", "-evaluate", "multiply", "0.93"}, "PNG64:", 16},
    {"interlaced", true, {"-interlace", "PNG"}, "PNG32:", 8},
};

class PngVariants : public ::testing::TestWithParam<PngVariant> {};

// Every colour type and depth, with and without transparency and interlace:
// the same thumbnail, byte for byte, as the filters make of ImageMagick's
// decode composited over white, for every filter.
TEST_P(PngVariants, ThumbnailIsTheFiltersOnAnIndependentDecode) {
    const PngVariant& v = GetParam();
    TempDir tmp;
    const std::string source = tmp / (v.alphaSource ? "source.pam" : "source.ppm");
    WriteNetpbm(source, PhotoPixels(173, 131, v.alphaSource));
    const std::string png = tmp / (std::string(v.name) + ".png");
    std::vector<std::string> argv{"convert", source};
    argv.insert(argv.end(), v.options.begin(), v.options.end());
    argv.push_back(v.output + png);
    ASSERT_EQ(RunTool(argv), 0);
    const std::vector<uint8_t> bytes = Bytes(png);
    const PixelBuffer picture = OverWhiteBuffer(DecodeWithConvert(png, true, v.depth), v.depth);
    for (int32_t quality = AverageInteger; quality <= BestFloat; ++quality) {
        ThumbnailRequest request;
        request.boxWidth = 60;
        request.boxHeight = 60;
        request.scaleQuality = quality;
        ThumbnailResult result;
        const PixelBuffer thumb = PathThumbnail(PictureFormat::Png, bytes, request, &result);
        EXPECT_TRUE(SamePixels(thumb, ScaledReference(picture, request))) << v.name << " quality " << quality;
        EXPECT_EQ(result.PictureWidth, 173);
        EXPECT_EQ(result.PictureHeight, 131);
        EXPECT_EQ(result.ThumbnailWidth, 60);
        EXPECT_EQ(result.ThumbnailHeight, 45);
    }
    // A file cut short or with a damaged byte in its pixel data is broken.
    const std::vector<uint8_t> cut(bytes.begin(),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 2 / 3));
    EXPECT_EQ(PathThumbnail(PictureFormat::Png, cut, {}).bytes, nullptr) << v.name;
    std::vector<uint8_t> damaged = bytes;
    damaged[damaged.size() / 2] ^= 0x5A;
    EXPECT_EQ(PathThumbnail(PictureFormat::Png, damaged, {}).bytes, nullptr) << v.name;
}

INSTANTIATE_TEST_SUITE_P(Png, PngVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

class CountingSink : public PictureSink {
  public:
    bool Begin(const PictureLayout&) override {
        ++begins;
        return false;
    }
    uint8_t* RowFor(int32_t) override { return nullptr; }
    void RowsDone(int32_t) override {}
    int begins = 0;
};

uint32_t BigEndian(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
void PutBigEndian(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A header that declares more pixels than the limit is refused before the
// sink is asked for anything, whether the limit is the default or a small one.
TEST(PngDecoder, PixelLimitIsCheckedBeforeTheSinkBegins) {
    std::vector<uint8_t> bytes = EncodePng(PhotoPixels(40, 30));
    CountingSink sink;
    DecodeLimits small;
    small.maxPixels = 40 * 30 - 1;
    EXPECT_FALSE(DecodePng(bytes.data(), bytes.size(), sink, small));
    EXPECT_EQ(sink.begins, 0);
    small.maxPixels = 40 * 30;
    EXPECT_FALSE(DecodePng(bytes.data(), bytes.size(), sink, small));
    EXPECT_EQ(sink.begins, 1);
    // IHDR (at byte 8: length, "IHDR", width, height, ...) says 30000 x 30000;
    // its CRC is made right, so only the size is wrong.
    PutBigEndian(&bytes[16], 30000);
    PutBigEndian(&bytes[20], 30000);
    PutBigEndian(&bytes[29], static_cast<uint32_t>(crc32(0, &bytes[12], 17)));
    ASSERT_EQ(BigEndian(&bytes[16]), 30000u);
    EXPECT_FALSE(DecodePng(bytes.data(), bytes.size(), sink));
    EXPECT_EQ(sink.begins, 1);
}

}  // namespace
}  // namespace vellumar::test
