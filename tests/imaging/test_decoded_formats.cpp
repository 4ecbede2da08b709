// WebP, TIFF, HEIF and AVIF pictures of every main variant, made by
// ImageMagick from one photo-like source: the decoded path's thumbnail
// against the filters applied to ImageMagick's own decode of the same file,
// byte for byte where the format is lossless; truncated and damaged copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/imaging/decoded_reference.h"

namespace vellumar::test {
namespace {

struct Variant {
    const char* name;
    PictureFormat format;
    const char* extension;
    bool alphaSource;
    std::vector<std::string> options;
    int depth;      // of the independent decode
    int tolerance;  // 0: byte for byte
    bool twoFrames = false;
    // HEIF and AVIF: decoded to PNG by libheif's heif-convert first, as
    // ImageMagick converts the decoded planes to RGB its own way.
    bool viaHeifConvert = false;
    // Made by libheif's heif-enc from a PNG (ImageMagick drops the alpha of
    // HEIF and AVIF pictures); "-A" among the options makes AVIF.
    bool viaHeifEnc = false;
};

const std::vector<Variant> kVariants = {
    {"webp_lossless", PictureFormat::WebP, ".webp", false, {"-define", "webp:lossless=true"}, 8, 0},
    {"webp_lossy", PictureFormat::WebP, ".webp", false, {"-quality", "80"}, 8, 0},
    {"webp_alpha_lossless", PictureFormat::WebP, ".webp", true, {"-define", "webp:lossless=true"}, 8, 0},
    {"webp_alpha_lossy", PictureFormat::WebP, ".webp", true, {"-quality", "80"}, 8, 0},
    {"webp_animated",
     PictureFormat::WebP,
     ".webp",
     false,
     {"-define", "webp:lossless=true", "-loop", "0"},
     8,
     0,
     true},
    {"tiff_rgb", PictureFormat::Tiff, ".tif", false, {"-compress", "LZW"}, 8, 0},
    {"tiff_rgb_uncompressed_one_strip",
     PictureFormat::Tiff,
     ".tif",
     false,
     {"-compress", "None", "-define", "tiff:rows-per-strip=1000"},
     8,
     0},
    {"tiff_grey", PictureFormat::Tiff, ".tif", false, {"-colorspace", "Gray", "-compress", "Zip"}, 8, 0},
    {"tiff_palette",
     PictureFormat::Tiff,
     ".tif",
     false,
     {"-colors", "100", "-depth", "8", "-type", "Palette"},
     8,
     0},
    {"tiff_alpha", PictureFormat::Tiff, ".tif", true, {"-compress", "LZW"}, 8, 0},
    {"tiff_16bit",
     PictureFormat::Tiff,
     ".tif",
     false,
     {"-depth", "16", "-evaluate", "multiply", "0.93"},
     16,
     0},
    {"tiff_tiled",
     PictureFormat::Tiff,
     ".tif",
     false,
     {"-define", "tiff:tile-geometry=32x48", "-compress", "Zip"},
     8,
     0},
    // Inks inverted without a profile; libtiff and ImageMagick round that apart by a level.
    {"tiff_cmyk", PictureFormat::Tiff, ".tif", false, {"-colorspace", "CMYK", "-compress", "LZW"}, 8, 1},
    {"tiff_cmyk16",
     PictureFormat::Tiff,
     ".tif",
     false,
     {"-depth", "16", "-evaluate", "multiply", "0.93", "-colorspace", "CMYK", "-compress", "Zip"},
     8,
     1},
    {"heic", PictureFormat::Heif, ".heic", false, {"-quality", "85"}, 8, 0, false, true},
    {"heic_alpha", PictureFormat::Heif, ".heic", true, {"-q", "85"}, 8, 0, false, true, true},
    {"avif", PictureFormat::Avif, ".avif", false, {"-quality", "85"}, 8, 0, false, true},
    {"avif_alpha", PictureFormat::Avif, ".avif", true, {"-A", "-q", "85"}, 8, 0, false, true, true},
};

class DecodedFormats : public ::testing::TestWithParam<Variant> {};

TEST_P(DecodedFormats, ThumbnailIsTheFiltersOnAnIndependentDecode) {
    const Variant& v = GetParam();
    TempDir tmp;
    const std::string source = tmp / (v.alphaSource ? "source.pam" : "source.ppm");
    WriteNetpbm(source, PhotoPixels(173, 131, v.alphaSource));
    const std::string file = tmp / (std::string(v.name) + v.extension);
    std::vector<std::string> argv{"convert", source};
    if (v.twoFrames) {
        // A second frame, different everywhere, after the first.
        const std::string second = tmp / "second.ppm";
        RawPicture other = PhotoPixels(173, 131);
        for (uint8_t& b : other.bytes) b = static_cast<uint8_t>(255 - b);
        WriteNetpbm(second, other);
        argv.push_back(second);
    }
    if (v.viaHeifEnc) {
        ASSERT_EQ(RunTool({"convert", source, "PNG32:" + tmp / "source.png"}), 0);
        argv = {"heif-enc"};
        argv.insert(argv.end(), v.options.begin(), v.options.end());
        argv.insert(argv.end(), {tmp / "source.png", "-o", file});
    } else {
        argv.insert(argv.end(), v.options.begin(), v.options.end());
        argv.push_back(file);
    }
    ASSERT_EQ(RunTool(argv), 0) << v.name;
    const std::vector<uint8_t> bytes = Bytes(file);
    ASSERT_EQ(SniffPictureFormat(bytes.data(), bytes.size()), v.format) << v.name;
    std::string decodable = file;
    if (v.viaHeifConvert) {
        decodable = file + ".png";
        ASSERT_EQ(RunTool({"heif-convert", file, decodable}), 0);
    }
    const PixelBuffer picture = OverWhiteBuffer(DecodeWithConvert(decodable, true, v.depth), v.depth);
    for (int32_t quality = AverageInteger; quality <= BestFloat; ++quality) {
        ThumbnailRequest request;
        request.boxWidth = 60;
        request.boxHeight = 60;
        request.scaleQuality = quality;
        ThumbnailResult result;
        const PixelBuffer thumb = PathThumbnail(v.format, bytes, request, &result);
        ASSERT_TRUE(thumb.bytes) << v.name;
        EXPECT_LE(MaxDifference(thumb, ScaledReference(picture, request)), v.tolerance)
            << v.name << " quality " << quality;
        EXPECT_EQ(result.PictureWidth, 173);
        EXPECT_EQ(result.PictureHeight, 131);
        EXPECT_EQ(result.ThumbnailWidth, 60);
        EXPECT_EQ(result.ThumbnailHeight, 45);
        // The source is transparent at its left edge: white there, over white.
        if (v.alphaSource) {
            for (int32_t y = 0; y < thumb.height; ++y)
                EXPECT_GE(thumb.Row(y)[0], 225) << v.name << " row " << y;
        }
    }
    // A file cut short is broken (but for an animation cut after its first
    // frame); one with damaged bytes is broken or a picture of its size,
    // never anything else.
    for (size_t keep : {v.twoFrames ? size_t{100} : bytes.size() * 2 / 3, size_t{40}, size_t{0}}) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_EQ(PathThumbnail(v.format, cut, {}).bytes, nullptr) << v.name << " cut to " << keep;
    }
    for (size_t at : {bytes.size() / 2, bytes.size() / 5, size_t{24}}) {
        std::vector<uint8_t> damaged = bytes;
        for (size_t k = at; k < std::min(damaged.size(), at + 16); ++k) damaged[k] ^= 0xA5;
        ThumbnailResult result;
        const PixelBuffer thumb = PathThumbnail(v.format, damaged, {}, &result);
        if (thumb.bytes) {
            const ThumbnailSize fit = FitThumbnail(result.PictureWidth, result.PictureHeight, 100, 75);
            EXPECT_EQ(thumb.width, fit.width) << v.name;
            EXPECT_EQ(thumb.height, fit.height) << v.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodedFormats, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// A 10-bit HEIC picture (libheif's encoder from a 16-bit PNG) comes out as
// libheif's own 8-bit conversion of it.
TEST(DecodedFormatsDepth, TenBitHeicBecomesEightBitRgb) {
    TempDir tmp;
    WriteNetpbm(tmp / "source.ppm", PhotoPixels(173, 131));
    ASSERT_EQ(RunTool({"convert", tmp / "source.ppm", "-depth", "16", "-evaluate", "multiply", "0.93",
                       "PNG48:" + tmp / "deep.png"}),
              0);
    ASSERT_EQ(RunTool({"heif-enc", "-b", "10", "-q", "90", tmp / "deep.png", "-o", tmp / "deep.heic"}), 0);
    ASSERT_EQ(RunTool({"heif-convert", tmp / "deep.heic", tmp / "decoded.png"}), 0);
    const PixelBuffer picture = OverWhiteBuffer(DecodeWithConvert(tmp / "decoded.png", false, 16), 16);
    const ThumbnailRequest request;
    ThumbnailResult result;
    const PixelBuffer thumb = PathThumbnail(PictureFormat::Heif, Bytes(tmp / "deep.heic"), request, &result);
    ASSERT_TRUE(thumb.bytes);
    EXPECT_EQ(result.PictureWidth, 173);
    // libheif rounds 10 bits to 8 its own way; heif-convert keeps 16 for the PNG.
    EXPECT_LE(MaxDifference(thumb, ScaledReference(picture, request)), 1);
}

}  // namespace
}  // namespace vellumar::test
