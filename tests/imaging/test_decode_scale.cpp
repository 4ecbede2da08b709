// The fast decode scale: which size each picture is decoded at, that the
// decoders really decode at it, and how close the thumbnails stay to the
// exact ones, filter by filter.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "imaging/decode_scale.h"
#include "imaging/decoded_thumb.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_thumb.h"
#include "imaging/thumbnail_builder.h"
#include "imaging/web_copy.h"
#include "tests/support/format_pictures.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

using test::PhotoScene;
using test::RawPicture;
using test::RunTool;
using test::TempDir;

TEST(LeastUsefulSize, IsTwiceTheLargestOutputOnEachAxisWithinThePicture) {
    struct Case {
        const char* what;
        DecodeScale scale;
        std::vector<OutputBox> boxes;
        int32_t width, height;
        int orientation;
        StoredSize expected;
    };
    const Case cases[] = {
        {"exact keeps the full size", DecodeScale::Exact, {{100, 75}}, 4000, 3000, 1, {4000, 3000}},
        {"landscape into the default box", DecodeScale::Fast, {{100, 75}}, 4000, 3000, 1, {200, 150}},
        {"portrait: fitted 56 x 75", DecodeScale::Fast, {{100, 75}}, 3000, 4000, 1, {112, 150}},
        {"turned a quarter: the need turns with it",
         DecodeScale::Fast,
         {{100, 75}},
         4000,
         3000,
         6,
         {150, 112}},
        {"mirrored only: sides kept", DecodeScale::Fast, {{100, 75}}, 4000, 3000, 2, {200, 150}},
        {"the largest of several outputs",
         DecodeScale::Fast,
         {{100, 75}, {300, 225}, {200, 150}},
         4000,
         3000,
         1,
         {600, 450}},
        {"a second output taller only", DecodeScale::Fast, {{100, 75}, {50, 400}}, 4000, 3000, 1, {200, 150}},
        {"small picture: never more than itself", DecodeScale::Fast, {{100, 75}}, 150, 100, 1, {150, 100}},
        {"one side small", DecodeScale::Fast, {{100, 75}}, 4000, 120, 1, {200, 6}},
        {"a thumbnail side of 1", DecodeScale::Fast, {{100, 75}}, 30000, 10, 1, {200, 2}},
        {"enlarged outputs need the whole picture",
         DecodeScale::Fast,
         {{1000, 750}},
         640,
         480,
         1,
         {640, 480}},
        {"no outputs", DecodeScale::Fast, {}, 4000, 3000, 1, {4000, 3000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeastUsefulSize(c.scale, DecodeFeeds(c.boxes), c.width, c.height, c.orientation),
                  c.expected)
            << c.what;
}

TEST(JpegScaleNumerator, IsTheSmallestEighthThatStillCoversTheNeed) {
    struct Case {
        int32_t width, height;
        StoredSize least;
        int expected;
    };
    const Case cases[] = {
        {4000, 3000, {200, 150}, 1},                                // 500 x 375
        {4000, 3000, {600, 450}, 2},                                // 1000 x 750
        {4000, 3000, {1001, 10}, 3},                                // 1500 x 1125
        {640, 480, {200, 150}, 3},                                  // 240 x 180; 2/8 gives 160 x 120
        {1001, 751, {126, 94}, 1},                                  // sides rounded up: 126 x 94
        {1001, 751, {127, 94}, 2},                                  // one more column needs the next scale
        {4000, 3000, {4000, 3000}, 8},                              // the full size
        {150, 100, {150, 100}, 8},     {4000, 3000, {3501, 1}, 8},  // 7/8 gives 3500
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegScaleNumerator(c.width, c.height, c.least), c.expected)
            << c.width << "x" << c.height << " for " << c.least.width << "x" << c.least.height;
}

PixelBuffer Buffer(const RawPicture& picture) {
    PixelBuffer buffer;
    EXPECT_TRUE(buffer.Allocate(picture.width, picture.height));
    std::copy(picture.bytes.begin(), picture.bytes.end(), buffer.bytes.get());
    return buffer;
}

std::vector<uint8_t> SceneJpeg(int width, int height, uint32_t seed) {
    return EncodeThumbnailToMemory(Buffer(PhotoScene(width, height, seed)), 90, false);
}

std::vector<uint8_t> SceneWebP(int width, int height, uint32_t seed) {
    const RawPicture scene = PhotoScene(width, height, seed);
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeRGB(scene.bytes.data(), width, height, 3 * width, 90, &out);
    std::vector<uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// The sizes a decode was asked to reduce to and the size it began with.
class RecordingJpegSink : public JpegRowSink {
  public:
    explicit RecordingJpegSink(StoredSize least) : least_(least) {}
    StoredSize UsefulSize(int32_t width, int32_t height) override {
        asked = {width, height};
        return least_;
    }
    bool Begin(int32_t width, int32_t height) override {
        began = {width, height};
        return rows.Allocate(width, height);
    }
    uint8_t* RowFor(int32_t y) override { return rows.Row(y); }
    void RowsDone(int32_t done) override { rowsDone = done; }

    StoredSize asked, began;
    int32_t rowsDone = 0;
    PixelBuffer rows;

  private:
    StoredSize least_;
};

class RecordingSink : public PictureSink {
  public:
    explicit RecordingSink(StoredSize least) : least_(least) {}
    StoredSize UsefulSize(int32_t width, int32_t height, int) const override {
        return least_.width > 0 ? least_ : StoredSize{width, height};
    }
    bool Begin(const PictureLayout& layout) override {
        began = layout;
        return rows.Allocate(layout.width, layout.height);
    }
    uint8_t* RowFor(int32_t y) override { return rows.Row(y); }
    void RowsDone(int32_t done) override { rowsDone = done; }

    PictureLayout began;
    int32_t rowsDone = 0;
    PixelBuffer rows;

  private:
    StoredSize least_;
};

TEST(ReducedDecode, JpegAndWebPDecodeAtTheSizeChosen) {
    struct Case {
        int32_t width, height;
        StoredSize least;
        StoredSize jpeg;  // the eighth JpegScaleNumerator picks
    };
    const Case cases[] = {
        {1001, 751, {126, 94}, {126, 94}},
        {1001, 751, {127, 94}, {251, 188}},
        {640, 480, {200, 150}, {240, 180}},
        {640, 480, {640, 480}, {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " for " +
                     std::to_string(c.least.width) + "x" + std::to_string(c.least.height));
        const std::vector<uint8_t> jpeg = SceneJpeg(c.width, c.height, 5);
        RecordingJpegSink jsink(c.least);
        ASSERT_TRUE(DecodeJpegRows(jpeg.data(), jpeg.size(), jsink));
        EXPECT_EQ(jsink.asked, (StoredSize{c.width, c.height}));
        EXPECT_EQ(jsink.began, c.jpeg);
        EXPECT_EQ(jsink.rowsDone, c.jpeg.height);

        // WebP scales to any size: the least one itself.
        const std::vector<uint8_t> webp = SceneWebP(c.width, c.height, 5);
        RecordingSink wsink(c.least);
        ASSERT_TRUE(DecodePicture(PictureFormat::WebP, webp.data(), webp.size(), wsink));
        EXPECT_EQ(wsink.began.width, c.least.width);
        EXPECT_EQ(wsink.began.height, c.least.height);
        const bool reduced = c.least.width < c.width || c.least.height < c.height;
        EXPECT_EQ(wsink.began.fullWidth, reduced ? c.width : 0);
        EXPECT_EQ(wsink.began.fullHeight, reduced ? c.height : 0);
        EXPECT_EQ(wsink.rowsDone, c.least.height);
    }
}

std::vector<uint8_t> Bytes(const std::string& path) {
    const std::string text = test::ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteTiffDirectory(TIFF* tif, const RawPicture& picture, uint32_t subfileType) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, subfileType);
    for (int y = 0; y < picture.height; ++y)
        TIFFWriteScanline(
            tif, const_cast<uint8_t*>(picture.bytes.data()) + 3 * static_cast<size_t>(y) * picture.width,
            static_cast<uint32_t>(y), 0);
    TIFFWriteDirectory(tif);
}

// A TIFF file of an 800 x 600 scene and further directories of the given
// sizes and subfile types; in SubIFDs of the main directory when asked.
std::vector<uint8_t> TiffWith(const std::string& path,
                              const std::vector<std::pair<StoredSize, uint32_t>>& more, bool subIfds) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (subIfds) {
        std::vector<uint64_t> offsets(more.size(), 0);
        TIFFSetField(tif, TIFFTAG_SUBIFD, static_cast<uint16_t>(more.size()), offsets.data());
    }
    WriteTiffDirectory(tif, PhotoScene(800, 600, 7), 0);
    for (const auto& [size, type] : more)
        WriteTiffDirectory(tif, PhotoScene(size.width, size.height, 7), type);
    TIFFClose(tif);
    return Bytes(path);
}

// The fast scale's other paths: a TIFF's reduced-resolution copy (in the
// chain of directories or in SubIFDs) and a HEIF file's thumbnail item are
// decoded in the picture's place when they are large enough and of its
// proportions; anything else leaves the full picture.
TEST(ReducedDecode, TiffAndHeifDecodeAReducedCopyThatSuffices) {
    TempDir tmp;
    const StoredSize defaultNeed{200, 150};
    struct Case {
        const char* what;
        std::vector<std::pair<StoredSize, uint32_t>> more;
        bool subIfds;
        StoredSize least;
        StoredSize expected;
    };
    const Case cases[] = {
        {"the smallest reduced copy that suffices",
         {{{400, 300}, FILETYPE_REDUCEDIMAGE},
          {{200, 150}, FILETYPE_REDUCEDIMAGE},
          {{100, 75}, FILETYPE_REDUCEDIMAGE}},
         false,
         defaultNeed,
         {200, 150}},
        {"in SubIFDs",
         {{{400, 300}, FILETYPE_REDUCEDIMAGE}, {{200, 150}, FILETYPE_REDUCEDIMAGE}},
         true,
         defaultNeed,
         {200, 150}},
        {"too small for a larger need", {{{200, 150}, FILETYPE_REDUCEDIMAGE}}, false, {300, 225}, {800, 600}},
        {"other proportions", {{{200, 200}, FILETYPE_REDUCEDIMAGE}}, false, defaultNeed, {800, 600}},
        {"a page, not a reduced copy", {{{400, 300}, 0}}, false, defaultNeed, {800, 600}},
        {"the exact mode", {{{400, 300}, FILETYPE_REDUCEDIMAGE}}, false, {800, 600}, {800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> tiff = TiffWith(tmp / "pyramid.tif", c.more, c.subIfds);
        RecordingSink sink(c.least);
        ASSERT_TRUE(DecodePicture(PictureFormat::Tiff, tiff.data(), tiff.size(), sink));
        EXPECT_EQ(sink.began.width, c.expected.width);
        EXPECT_EQ(sink.began.height, c.expected.height);
        EXPECT_EQ(sink.began.fullWidth, c.expected.width < 800 ? 800 : 0);
        EXPECT_EQ(sink.rowsDone, c.expected.height);
    }

    // heif-enc makes a thumbnail item of at most 256 pixels: 256 x 192.
    test::WriteNetpbm(tmp / "scene.ppm", PhotoScene(480, 360, 8));
    ASSERT_EQ(RunTool({"convert", tmp / "scene.ppm", tmp / "scene.png"}), 0);
    ASSERT_EQ(RunTool({"heif-enc", "-q", "90", "-t", "256", tmp / "scene.png", "-o", tmp / "scene.heic"}), 0);
    ASSERT_EQ(RunTool({"heif-enc", "-q", "90", tmp / "scene.png", "-o", tmp / "bare.heic"}), 0);
    struct HeifCase {
        const char* file;
        StoredSize least;
        StoredSize expected;
    };
    for (const HeifCase& c :
         {HeifCase{"scene.heic", defaultNeed, {256, 192}}, HeifCase{"scene.heic", {300, 225}, {480, 360}},
          HeifCase{"bare.heic", defaultNeed, {480, 360}}}) {
        SCOPED_TRACE(std::string(c.file) + " for " + std::to_string(c.least.width));
        const std::vector<uint8_t> heif = Bytes(tmp / c.file);
        RecordingSink sink(c.least);
        ASSERT_TRUE(DecodePicture(PictureFormat::Heif, heif.data(), heif.size(), sink));
        EXPECT_EQ(sink.began.width, c.expected.width);
        EXPECT_EQ(sink.began.height, c.expected.height);
        EXPECT_EQ(sink.began.fullWidth, c.expected.width < 480 ? 480 : 0);
        EXPECT_EQ(sink.rowsDone, c.expected.height);
    }
}

// The thumbnail of a picture in memory, through the decoder of its format.
struct Thumb {
    ThumbnailResult result;
    PixelBuffer pixels;
};

Thumb MakeThumb(const std::vector<uint8_t>& file, bool webp, const ThumbnailRequest& request) {
    ThumbnailBuilder builder(request);
    const bool ok =
        webp ? DecodePicture(PictureFormat::WebP, file.data(), file.size(), builder) && builder.Finish()
             : BuildJpegThumbnail(file.data(), file.size(), builder);
    EXPECT_TRUE(ok);
    Thumb thumb{builder.Result(), {}};
    const PixelBuffer& made = builder.Thumbnail();
    if (ok && thumb.pixels.Allocate(made.width, made.height))
        std::copy(made.bytes.get(), made.bytes.get() + made.ByteCount(), thumb.pixels.bytes.get());
    return thumb;
}

double MeanAbsoluteDifference(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width != b.width || a.height != b.height || a.ByteCount() == 0) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.ByteCount(); ++i) sum += std::abs(int{a.bytes[i]} - int{b.bytes[i]});
    return sum / static_cast<double>(a.ByteCount());
}

// What the thumbnail's own file loses: its pixels against those of its JPEG
// encoding at the default quality, 80.
double EncodingLoss(const PixelBuffer& thumb) {
    const std::vector<uint8_t> file = EncodeThumbnailToMemory(thumb, 80, false);
    const std::optional<PixelBuffer> decoded = DecodeJpeg(file.data(), file.size());
    return decoded ? MeanAbsoluteDifference(*decoded, thumb) : 0;
}

// The bound each filter is held to, over scenes of grain, hard edges,
// stripes a few pixels apart and one-pixel lines (the hardest case for a
// reduced decode), as JPEG and WebP files. The Good and Best filters average
// a box of the picture: the fast mode may change their thumbnail less than
// the thumbnail's own JPEG encoding at the default quality changes it, a
// difference the page cannot show. The Average filters pick one pixel of the
// picture: of the stripes and the grain, any pixel is as right as another,
// so the fast mode is held to being no further from the box average (the
// exact GoodFloat thumbnail) than the exact pick is.
TEST(ReducedDecode, ThumbnailsStayCloseToTheExactOnesWithEveryFilter) {
    struct Scene {
        int width, height;
        uint32_t seed;
        int32_t boxWidth, boxHeight;
    };
    const Scene scenes[] = {{800, 600, 1, 100, 75}, {600, 800, 2, 100, 75}, {1000, 562, 3, 160, 120}};
    for (const Scene& s : scenes) {
        for (const bool webp : {false, true}) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) +
                         (webp ? " WebP" : " JPEG"));
            const std::vector<uint8_t> file =
                webp ? SceneWebP(s.width, s.height, s.seed) : SceneJpeg(s.width, s.height, s.seed);
            ThumbnailRequest request;
            request.boxWidth = s.boxWidth;
            request.boxHeight = s.boxHeight;
            request.scaleQuality = GoodFloat;
            const Thumb average = MakeThumb(file, webp, request);
            for (int quality = AverageInteger; quality <= BestFloat; ++quality) {
                SCOPED_TRACE("filter " + std::to_string(quality));
                request.scaleQuality = quality;
                request.decodeScale = DecodeScale::Exact;
                const Thumb exact = MakeThumb(file, webp, request);
                request.decodeScale = DecodeScale::Fast;
                const Thumb fast = MakeThumb(file, webp, request);
                // Sizes never change: only pixels.
                EXPECT_EQ(fast.result.PictureWidth, exact.result.PictureWidth);
                EXPECT_EQ(fast.result.PictureHeight, exact.result.PictureHeight);
                EXPECT_EQ(fast.result.ThumbnailWidth, exact.result.ThumbnailWidth);
                EXPECT_EQ(fast.result.ThumbnailHeight, exact.result.ThumbnailHeight);
                const double change = MeanAbsoluteDifference(fast.pixels, exact.pixels);
                if (quality == AverageInteger || quality == AverageFloat) {
                    EXPECT_LE(MeanAbsoluteDifference(fast.pixels, average.pixels),
                              MeanAbsoluteDifference(exact.pixels, average.pixels));
                } else {
                    EXPECT_LE(change, EncodingLoss(exact.pixels));
                }
            }
        }
    }
}

// The site's two outputs of one decode: the fast scale decodes at twice the
// larger of them (the web-size copy, 400 x 300: a half of 1600 x 1200), the
// sizes stay the exact ones, and the copy's pixels change by less than a
// JPEG encoding of them at quality 80 does.
TEST(ReducedDecode, TheWebCopyIsOneOfTheOutputsTheDecodeFeeds) {
    TempDir tmp;
    const RawPicture scene = PhotoScene(1600, 1200, 9);
    test::WriteFile(tmp / "scene.jpg", EncodeThumbnailToMemory(Buffer(scene), 90, false));
    ThumbnailRequest request;
    const WebCopyRequest web{400, 400, 85};
    const std::optional<ThumbnailAndWebCopy> exact =
        MakeThumbnailAndWebCopy(PictureFormat::Jpeg, tmp / "scene.jpg", request, web);
    request.decodeScale = DecodeScale::Fast;
    const std::optional<ThumbnailAndWebCopy> fast =
        MakeThumbnailAndWebCopy(PictureFormat::Jpeg, tmp / "scene.jpg", request, web);
    ASSERT_TRUE(exact && fast);
    EXPECT_EQ(fast->web.ThumbnailWidth, 400);
    EXPECT_EQ(fast->web.ThumbnailHeight, 300);
    EXPECT_EQ(fast->web.PictureWidth, 1600);
    EXPECT_EQ(fast->thumbnail.ThumbnailWidth, exact->thumbnail.ThumbnailWidth);
    EXPECT_EQ(fast->thumbnail.ThumbnailHeight, exact->thumbnail.ThumbnailHeight);
    const std::optional<PixelBuffer> a = DecodeJpeg(exact->web.Jpeg.data(), exact->web.Jpeg.size());
    const std::optional<PixelBuffer> b = DecodeJpeg(fast->web.Jpeg.data(), fast->web.Jpeg.size());
    ASSERT_TRUE(a && b);
    const double change = MeanAbsoluteDifference(*a, *b);
    EXPECT_GT(change, 0.0);  // decoded reduced, not at full size
    EXPECT_LE(change, EncodingLoss(*a));
}

}  // namespace
}  // namespace vellumar
