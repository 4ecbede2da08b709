/*
 * Tests how a GIF file becomes a JPEG thumbnail on disk. The cases build their GIFs in memory with
 * the test encoder, write them to a temporary directory and call the fixture's Make, which keeps
 * the sizes in dims and writes the bytes to thumb. Both outlive a call, so a case that calls Make
 * more than once has to allow for what the earlier call left. ReadJpeg then decodes the thumbnail
 * with plain libjpeg, independently of the project's own JPEG decoder.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "imaging/gif_thumb.h"
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "imaging/gif_decoder.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_thumb.h"
#include "imaging/thumbnail_request.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

struct JpegFacts {
    int width = 0, height = 0;
    bool progressive = false;
    double mean[3] = {0, 0, 0};
};

// The stock error manager ends the process on a fatal error, so path has to name a decodable JPEG.
JpegFacts ReadJpeg(const std::string& path) {
    const std::string bytes = test::ReadFile(path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    JpegFacts f;
    f.progressive = cinfo.progressive_mode;
    // jpeg_read_header sets a default output colour space and jpeg_start_decompress acts on it, so
    // the choice has to fall between the two. RGB gives the three bytes a pixel that row and the
    // sums rely on.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    f.width = static_cast<int>(cinfo.output_width);
    f.height = static_cast<int>(cinfo.output_height);
    std::vector<uint8_t> row(3 * cinfo.output_width);
    double sum[3] = {0, 0, 0};
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (size_t x = 0; x < cinfo.output_width; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += row[3 * x + c];
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    for (int c = 0; c < 3; ++c) f.mean[c] = sum[c] / (static_cast<double>(f.width) * f.height);
    return f;
}

// A GIF of one colour, index 5 of a table whose entry 5 is (200, 30, 90).
std::vector<uint8_t> FlatGif(int w, int h) {
    test::GifFile file;
    file.globalTable = test::RampTable(8);
    // Entry 5 starts at byte 3 * 5 = 15, with one byte each for red, green and blue.
    file.globalTable[15] = 200;
    file.globalTable[16] = 30;
    file.globalTable[17] = 90;
    test::GifFrame f;
    f.width = w;
    f.height = h;
    f.indices.assign(static_cast<size_t>(w) * h, 5);
    f.lzw.minCodeSize = 3;
    file.frames.push_back(f);
    return test::EncodeGif(file);
}

class GifThumbTest : public ::testing::Test {
  protected:
    // Runs the GIF path and writes its thumbnail to thumb; dims keeps its
    // values when there is no result.
    void Make(const std::string& picture) {
        if (const auto made = MakeGifThumb(decoder, picture, request)) {
            dims = *made;
            WriteThumbnailFile(thumb, made->Jpeg);
        }
    }

    test::TempDir dir;
    ThumbnailRequest request;
    GifDecoder decoder;
    // -7 is no possible size, so a field that still holds it was not written.
    ThumbnailResult dims{-7, -7, -7, -7, {}};
    // Built from dir, so it has to be declared after it: members are initialised in order of
    // declaration.
    std::string thumb = dir / "temp$$$.jpg";
};

TEST_F(GifThumbTest, FitsTheBoxAndReportsTheFourResults) {
    test::WriteFile(dir / "a.gif", FlatGif(320, 240));
    // 320 / 100 and 240 / 75 are both 3.2, so the picture keeps its shape exactly at 100 x 75.
    for (bool progressive : {false, true}) {
        request.progressive = progressive;
        dims = {-7, -7, -7, -7, {}};
        Make(dir / "a.gif");
        EXPECT_EQ(dims.PictureWidth, 320);
        EXPECT_EQ(dims.PictureHeight, 240);
        EXPECT_EQ(dims.ThumbnailWidth, 100);
        EXPECT_EQ(dims.ThumbnailHeight, 75);
        const JpegFacts f = ReadJpeg(thumb);
        EXPECT_EQ(f.width, 100);
        EXPECT_EQ(f.height, 75);
        EXPECT_FALSE(f.progressive) << "GIF thumbnails are baseline, PJPEG " << progressive;
        // The table entry arrives in the file's order: red, green, blue.
        EXPECT_NEAR(f.mean[0], 200, 4);
        EXPECT_NEAR(f.mean[1], 30, 4);
        EXPECT_NEAR(f.mean[2], 90, 4);
    }
    // The JPEG path honours PJPEG, so the setting really was on.
    test::WriteJpeg(dir / "b.jpg", 64, 48);
    // request.progressive is still true from the last pass of the loop.
    const auto jpeg = MakeJpegThumb(dir / "b.jpg", request);
    ASSERT_TRUE(jpeg);
    WriteThumbnailFile(dir / "b_tn.jpg", jpeg->Jpeg);
    EXPECT_TRUE(ReadJpeg(dir / "b_tn.jpg").progressive);
}

TEST_F(GifThumbTest, AnimationReportsItsLastFrame) {
    test::GifFile file;
    file.globalTable = test::RampTable(4);
    file.screenWidth = 300;
    file.screenHeight = 200;
    // The first frame fills the 300 x 200 screen and the last is 40 x 30. A result taken from the
    // screen or the first frame would be about 67 high at a width of 100, while 40 x 30 enlarged
    // 2.5 times gives 100 x 75.
    for (auto [w, h] : {std::pair{300, 200}, std::pair{120, 20}, std::pair{40, 30}}) {
        test::GifFrame f;
        f.width = w;
        f.height = h;
        f.indices.assign(static_cast<size_t>(w) * h, 1);
        file.frames.push_back(f);
    }
    test::WriteFile(dir / "anim.gif", test::EncodeGif(file));
    Make(dir / "anim.gif");
    EXPECT_EQ(dims.PictureWidth, 40);
    EXPECT_EQ(dims.PictureHeight, 30);
    EXPECT_EQ(dims.ThumbnailWidth, 100);
    EXPECT_EQ(dims.ThumbnailHeight, 75);
    EXPECT_EQ(ReadJpeg(thumb).width, 100);
}

TEST_F(GifThumbTest, NotAGifGetsNothing) {
    std::vector<uint8_t> lower = FlatGif(20, 20);
    lower[0] = 'g';
    lower[1] = 'i';
    lower[2] = 'f';
    test::GifFile empty;
    empty.globalTable = test::RampTable(2);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"lower-case signature", lower},
        {"a JPEG picture", test::MakeJpeg(40, 30)},
        {"two bytes", {'G', 'I'}},
        {"no image", test::EncodeGif(empty)},
    };
    // The cases share dims and thumb without a reset, because none may touch them; a thumbnail
    // written by one case would fail the later ones as well.
    for (const auto& c : cases) {
        test::WriteFile(dir / "x.gif", c.bytes);
        Make(dir / "x.gif");
        EXPECT_FALSE(test::FileExists(thumb)) << c.what;
        EXPECT_EQ(dims.PictureWidth, -7) << c.what;
        EXPECT_EQ(dims.ThumbnailHeight, -7) << c.what;
    }
    Make(dir / "missing.gif");
    EXPECT_FALSE(test::FileExists(thumb));
}

TEST_F(GifThumbTest, DamagedPictureStillGetsAThumbnail) {
    std::vector<uint8_t> bytes = FlatGif(200, 150);
    // The size stands ahead of the pixel data, so the front half still declares 200 x 150.
    bytes.resize(bytes.size() / 2);
    test::WriteFile(dir / "cut.gif", bytes);
    Make(dir / "cut.gif");
    EXPECT_EQ(dims.PictureWidth, 200);
    EXPECT_EQ(ReadJpeg(thumb).height, 75);
}

TEST_F(GifThumbTest, QualityIsTakenModulo256) {
    test::WriteFile(dir / "a.gif", test::EncodeGif([] {
                        test::GifFile file;
                        file.globalTable = test::RampTable(256);
                        test::GifFrame f;
                        f.width = 160;
                        f.height = 120;
                        f.indices = test::PhotoLikeIndices(160, 120, 256);
                        file.frames.push_back(f);
                        return file;
                    }()));
    auto make = [&](int32_t quality) {
        request.jpegQuality = quality;
        Make(dir / "a.gif");
        return test::ReadFile(thumb);
    };
    // 336 is 256 + 80, so both must give the same file. 81 shows that the comparison can fail,
    // since its quantisation tables differ from those of 80.
    const std::string q80 = make(80), q336 = make(336), q81 = make(81);
    EXPECT_EQ(q80, q336);
    EXPECT_NE(q80, q81);
}

}  // namespace
}  // namespace vellumar
