/*
 * Tests JPEG decoding and the making of JPEG thumbnails, from whole pictures and from rows passed
 * on a few at a time. Inputs are encoded in memory, and some are then cut or patched to look
 * damaged or oversized. Results are judged by reading the written file with plain libjpeg, or by
 * comparing bytes with a thumbnail built step by step from DecodeJpeg, ScaleThumbnail and an
 * encoder. The streamed scaler has the whole-picture scale as its reference. Fixture tests share
 * dims and one thumbnail path, which keep their contents between calls of Make.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "base/errors.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_thumb.h"
#include "imaging/scale_filters.h"
#include "imaging/thumbnail_geometry.h"
#include "imaging/thumbnail_request.h"
#include "tests/support/pictures.h"
#include "tests/support/plain_jpeg.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

using test::TempDir;

// A JPEG of arbitrary samples (components per pixel as in_color_space says).
struct RawJpeg {
    int width = 16, height = 16;
    J_COLOR_SPACE inColorSpace = JCS_RGB;
    int components = 3;
    std::vector<uint8_t> samples;
    bool adobeMarker = true;                     // for four components: libjpeg writes one by default
    J_COLOR_SPACE fileColorSpace = JCS_UNKNOWN;  // JCS_UNKNOWN: libjpeg's default for inColorSpace
};

std::vector<uint8_t> Encode(const RawJpeg& raw) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // A null buffer with size zero makes jpeg_mem_dest allocate one and grow it as needed. The
    // caller owns it, and out and size are final once jpeg_finish_compress has run, so the copy is
    // taken after that and the memory is then released with free.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = raw.width;
    cinfo.image_height = raw.height;
    cinfo.input_components = raw.components;
    cinfo.in_color_space = raw.inColorSpace;
    // The defaults depend on in_color_space, so that is set first. jpeg_set_colorspace then
    // rewrites the marker flags, which is why write_Adobe_marker is assigned after it.
    jpeg_set_defaults(&cinfo);
    if (raw.fileColorSpace != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, raw.fileColorSpace);
    cinfo.write_Adobe_marker = raw.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&raw.samples[cinfo.next_scanline * raw.width * raw.components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

RawJpeg Uniform(int width, int height, J_COLOR_SPACE space, std::vector<uint8_t> pixel) {
    RawJpeg raw;
    raw.width = width;
    raw.height = height;
    raw.inColorSpace = space;
    // One byte a component: {230, 20, 40} makes a three-component picture and {255} a gray one, so
    // space has to match the length of pixel.
    raw.components = static_cast<int>(pixel.size());
    for (int k = 0; k < width * height; ++k)
        raw.samples.insert(raw.samples.end(), pixel.begin(), pixel.end());
    return raw;
}

// What the written file says about itself, read back with libjpeg.
struct FileFacts {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    bool progressive = false;
    bool jfif = false;
    std::array<std::array<unsigned, 64>, 2> quant{};
};

// Reads the header and decodes no pixels. An empty file leaves ok false; other bytes that are no
// JPEG would reach the stock error manager, which ends the process, so tests that expect no
// thumbnail check that the file is absent instead.
FileFacts ReadFacts(const std::string& path) {
    FileFacts facts;
    const std::string bytes = test::ReadFile(path);
    if (bytes.empty()) return facts;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    facts.ok = true;
    facts.width = static_cast<int>(cinfo.image_width);
    facts.height = static_cast<int>(cinfo.image_height);
    facts.components = cinfo.num_components;
    facts.progressive = cinfo.progressive_mode && jpeg_has_multiple_scans(&cinfo);
    facts.jfif = cinfo.saw_JFIF_marker;
    // A table the file does not define reads as 64 zeros, which no valid table equals because
    // quantisers are at least 1.
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k)
            facts.quant[t][k] = cinfo.quant_tbl_ptrs[t] ? cinfo.quant_tbl_ptrs[t]->quantval[k] : 0;
    jpeg_destroy_decompress(&cinfo);
    return facts;
}

// The two tables libjpeg builds for quality (baseline-limited).
std::array<std::array<unsigned, 64>, 2> QuantTablesFor(int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::array<std::array<unsigned, 64>, 2> tables{};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k) tables[t][k] = cinfo.quant_tbl_ptrs[t]->quantval[k];
    jpeg_destroy_compress(&cinfo);
    return tables;
}

// The average colour of a decoded picture.
std::array<double, 3> MeanColour(const PixelBuffer& picture) {
    std::array<double, 3> sum{};
    // k % 3 names the channel because rows carry no padding. The picture must not be empty, or the
    // means below would divide by zero.
    for (size_t k = 0; k < picture.ByteCount(); ++k) sum[k % 3] += picture.bytes[k];
    const double pixels = static_cast<double>(picture.width) * picture.height;
    return {sum[0] / pixels, sum[1] / pixels, sum[2] / pixels};
}

bool SameBytes(const PixelBuffer& a, const PixelBuffer& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.bytes.get(), b.bytes.get(), a.ByteCount()) == 0;
}

class JpegThumb : public testing::Test {
  protected:
    // Runs the JPEG path and writes its thumbnail to thumbPath(); dims keeps
    // its values when there is no result.
    void Make(const std::string& picture) {
        if (const auto made = MakeJpegThumb(dir / picture, request)) {
            dims = *made;
            WriteThumbnailFile(thumbPath(), made->Jpeg);
        }
    }
    std::string thumbPath() const { return dir / "temp$$$.jpg"; }

    TempDir dir;
    ThumbnailRequest request;
    ThumbnailResult dims;
};

// Progressive coding spreads the same coefficients over several scans, so a fully decoded picture
// has to match the baseline one byte for byte. The thumbnail is baseline in both cases because its
// coding follows the request and not the source.
TEST_F(JpegThumb, BaselineAndProgressivePicturesDecodeAlike) {
    test::WriteJpeg(dir / "base.jpg", 640, 480, {.quality = 85});
    test::WriteJpeg(dir / "prog.jpg", 640, 480, {.quality = 85, .progressive = true});
    const auto base = DecodeJpeg(dir / "base.jpg");
    const auto prog = DecodeJpeg(dir / "prog.jpg");
    ASSERT_TRUE(base && prog);
    EXPECT_EQ(base->width, 640);
    EXPECT_EQ(base->height, 480);
    EXPECT_TRUE(SameBytes(*base, *prog));

    for (const char* name : {"base.jpg", "prog.jpg"}) {
        SCOPED_TRACE(name);
        dims = {};
        Make(name);
        EXPECT_EQ(dims.PictureWidth, 640);
        EXPECT_EQ(dims.PictureHeight, 480);
        EXPECT_EQ(dims.ThumbnailWidth, 100);
        EXPECT_EQ(dims.ThumbnailHeight, 75);
        const FileFacts facts = ReadFacts(thumbPath());
        ASSERT_TRUE(facts.ok);
        EXPECT_EQ(facts.width, 100);
        EXPECT_EQ(facts.height, 75);
        EXPECT_EQ(facts.components, 3);
        EXPECT_FALSE(facts.progressive);
    }
}

TEST_F(JpegThumb, RowsLandWhereLibjpegPutsThem) {
    // A plain decode with the same settings, into the whole picture.
    const std::vector<uint8_t> bytes = test::MakeJpeg(203, 157);
    std::vector<uint8_t> plain;
    // The dimensions are known once the header is read, so the callback sizes the buffer, and it
    // takes plain.data() after the resize, which may move it. 203 x 157 is a multiple of 8 in
    // neither direction, so the last blocks are partly cut off.
    test::PlainJpegDecode(bytes.data(), bytes.size(), [&](size_t width, size_t height) {
        plain.resize(3 * width * height);
        return test::PlainJpegRows{plain.data(), height};
    });

    const auto picture = DecodeJpeg(bytes.data(), bytes.size());
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->ByteCount(), plain.size());
    EXPECT_EQ(0, std::memcmp(picture->bytes.get(), plain.data(), plain.size()));
}

TEST_F(JpegThumb, ChannelsKeepTheirOrder) {
    const std::vector<uint8_t> bytes = Encode(Uniform(32, 32, JCS_RGB, {230, 20, 40}));
    const auto picture = DecodeJpeg(bytes.data(), bytes.size());
    ASSERT_TRUE(picture);
    const auto mean = MeanColour(*picture);
    EXPECT_NEAR(mean[0], 230, 4);
    EXPECT_NEAR(mean[1], 20, 4);
    EXPECT_NEAR(mean[2], 40, 4);
}

TEST_F(JpegThumb, GrayPicturesSpreadToThreeEqualChannels) {
    test::WriteJpeg(dir / "gray.jpg", 320, 240, {.grayscale = true});
    RawJpeg white = Uniform(64, 48, JCS_GRAYSCALE, {255});
    test::WriteFile(dir / "white.jpg", Encode(white));
    for (const char* name : {"gray.jpg", "white.jpg"}) {
        SCOPED_TRACE(name);
        const auto picture = DecodeJpeg(dir / name);
        ASSERT_TRUE(picture);
        // White is the sharper check of the scaling qualities: weights that add up to slightly
        // less than one would turn 255 into 254. The other picture must not come out all white, or
        // its equal channels would prove little.
        for (int32_t quality = AverageInteger; quality <= BestFloat; ++quality) {
            PixelBuffer thumb;
            ASSERT_TRUE(thumb.Allocate(100, 75));
            ScaleThumbnail(PixelBufferSource(*picture), picture->width, picture->height, thumb, quality);
            bool equal = true, allWhite = true;
            for (size_t k = 0; k < thumb.ByteCount(); k += 3) {
                equal = equal && thumb.bytes[k] == thumb.bytes[k + 1] && thumb.bytes[k] == thumb.bytes[k + 2];
                allWhite = allWhite && thumb.bytes[k] == 255;
            }
            EXPECT_TRUE(equal) << quality;
            EXPECT_EQ(allWhite, std::string(name) == "white.jpg") << quality;
        }
    }
    Make("gray.jpg");
    EXPECT_EQ(dims.PictureWidth, 320);
    EXPECT_EQ(ReadFacts(thumbPath()).width, 100);
}

TEST_F(JpegThumb, FourComponentPicturesAreConverted) {
    // Ink C 64, M 128, Y 0, K 32 is about RGB (167, 111, 223). Adobe writers
    // store the values inverted (255 = no ink) and mark the file; others store
    // the ink itself.
    const std::vector<uint8_t> ink = {64, 128, 0, 32};
    // 255 minus the ink: 64 gives 191 and 32 gives 223. Red is then 191 * 223 / 255, about 167,
    // and green 127 * 223 / 255, about 111; blue is reduced by black alone and stays at 223.
    const std::vector<uint8_t> inverted = {191, 127, 255, 223};
    struct Case {
        const char* name;
        std::vector<uint8_t> samples;
        bool adobeMarker;
        J_COLOR_SPACE fileColorSpace;
    };
    for (const Case& c :
         {Case{"adobe-cmyk.jpg", inverted, true, JCS_CMYK}, Case{"adobe-ycck.jpg", inverted, true, JCS_YCCK},
          Case{"plain-cmyk.jpg", ink, false, JCS_CMYK}}) {
        SCOPED_TRACE(c.name);
        RawJpeg raw = Uniform(48, 40, JCS_CMYK, c.samples);
        // The marker decides how the samples are read. If the plain file's ink were taken as
        // inverted values, red would come out near 64 * 32 / 255, about 8, instead of 167.
        raw.adobeMarker = c.adobeMarker;
        raw.fileColorSpace = c.fileColorSpace;
        test::WriteFile(dir / c.name, Encode(raw));
        const auto picture = DecodeJpeg(dir / c.name);
        ASSERT_TRUE(picture);
        const auto mean = MeanColour(*picture);
        EXPECT_NEAR(mean[0], 167, 5);
        EXPECT_NEAR(mean[1], 111, 5);
        EXPECT_NEAR(mean[2], 223, 5);

        dims = {};
        Make(c.name);
        EXPECT_EQ(dims.PictureWidth, 48);
        // The height is the limit here: 75 / 40 is 1.875, and 48 * 1.875 is 90.
        EXPECT_EQ(dims.ThumbnailWidth, 90);
        const auto thumb = DecodeJpeg(thumbPath());
        ASSERT_TRUE(thumb);
        const auto thumbMean = MeanColour(*thumb);
        EXPECT_NEAR(thumbMean[0], 167, 6);
        EXPECT_NEAR(thumbMean[1], 111, 6);
        EXPECT_NEAR(thumbMean[2], 223, 6);
    }
}

// Sixty per cent of the file keeps the header, so the full size is still reported. A baseline file
// loses its lower rows, while a progressive one loses later scans that refine the picture.
TEST_F(JpegThumb, TruncatedPictureStillGetsAThumbnail) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        const std::vector<uint8_t> whole = test::MakeJpeg(640, 480, {.progressive = progressive});
        test::WriteFile(dir / "cut.jpg",
                        std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() * 6 / 10));
        dims = {};
        // A file left by the first pass would otherwise hide a second pass that writes nothing.
        std::remove(thumbPath().c_str());
        Make("cut.jpg");
        EXPECT_EQ(dims.PictureWidth, 640);
        EXPECT_EQ(dims.PictureHeight, 480);
        EXPECT_EQ(dims.ThumbnailHeight, 75);
        EXPECT_EQ(ReadFacts(thumbPath()).width, 100);
    }
}

TEST_F(JpegThumb, FilesThatAreNotJpegGetNothing) {
    // The length is given because the data holds zero bytes; built from the literal alone, the
    // string would stop after 7 bytes.
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x01\x00\x01"
        "\x00\x00\x02\x02\x44\x01\x00;",
        35);
    const std::vector<uint8_t> jpeg = test::MakeJpeg(64, 48);
    test::WriteFile(dir / "gif.jpg", gif);
    test::WriteFile(dir / "text.jpg", std::string("this is not a picture\r\n"));
    test::WriteFile(dir / "empty.jpg", std::string());
    test::WriteFile(dir / "soi-only.jpg", std::string("\xFF\xD8"));
    test::WriteFile(dir / "header-only.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 120));
    // A 12-bit sample precision in the frame header, which this libjpeg cannot decode.
    std::vector<uint8_t> corrupt = jpeg;
    // FF C0 opens a baseline frame header. Two marker bytes and two length bytes come before the
    // sample precision, hence k + 4.
    for (size_t k = 0; k + 4 < corrupt.size(); ++k) {
        if (corrupt[k] == 0xFF && corrupt[k + 1] == 0xC0) {
            corrupt[k + 4] = 12;
            break;
        }
    }
    test::WriteFile(dir / "corrupt.jpg", corrupt);
    ASSERT_EQ(0, ::mkdir((dir / "folder.jpg").c_str(), 0755));
    for (const char* name : {"gif.jpg", "text.jpg", "empty.jpg", "soi-only.jpg", "header-only.jpg",
                             "corrupt.jpg", "folder.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        std::remove(thumbPath().c_str());
        dims = {1, 2, 3, 4, {}};
        Make(name);
        EXPECT_FALSE(test::FileExists(thumbPath()));
        EXPECT_EQ(dims.PictureWidth, 1);
        EXPECT_EQ(dims.PictureHeight, 2);
        EXPECT_EQ(dims.ThumbnailWidth, 3);
        EXPECT_EQ(dims.ThumbnailHeight, 4);
        EXPECT_FALSE(DecodeJpeg(dir / name));
    }
}

TEST_F(JpegThumb, QualityIsJQualityModulo256) {
    test::WriteJpeg(dir / "pic.jpg", 200, 150);
    struct Case {
        const char* jquality;
        int quality;
    };
    // The low byte of the number is what counts: 300 - 256 is 44, and 256 leaves 0, which libjpeg
    // raises to 1. 150 fits in a byte and reaches libjpeg, which lowers it to 100.
    for (const Case& c : {Case{"80", 80}, Case{"150", 100}, Case{"256", 1}, Case{"300", 44}, Case{"1", 1},
                          Case{"100", 100}}) {
        SCOPED_TRACE(c.jquality);
        request.jpegQuality = std::atoi(c.jquality);
        Make("pic.jpg");
        const FileFacts facts = ReadFacts(thumbPath());
        ASSERT_TRUE(facts.ok);
        EXPECT_EQ(facts.quant, QuantTablesFor(c.quality));
    }
    // The tables do tell qualities apart.
    EXPECT_NE(QuantTablesFor(44), QuantTablesFor(45));
    // -1 has all its bits set, so its low byte is 255; 519 - 512 leaves 7.
    EXPECT_EQ(JpegQualityByte(-1), 255);
    EXPECT_EQ(JpegQualityByte(512 + 7), 7);
}

// Sets no quality, so the tables also pin the request's default of 80 for both codings.
TEST_F(JpegThumb, ProgressiveOutputFollowsPJPEG) {
    test::WriteJpeg(dir / "pic.jpg", 200, 150);
    for (bool progressive : {false, true}) {
        request.progressive = progressive;
        Make("pic.jpg");
        const FileFacts facts = ReadFacts(thumbPath());
        ASSERT_TRUE(facts.ok);
        EXPECT_EQ(facts.progressive, progressive);
        EXPECT_TRUE(facts.jfif);
        EXPECT_EQ(facts.quant, QuantTablesFor(80));
    }
}

// Compares whole files, so sizes, pixels and encoder settings all have to agree. The thumbnail
// path may work row by row, as long as the result equals the scale of a fully decoded picture.
TEST_F(JpegThumb, EachQualityMakesTheThumbnailOfTheWholeDecodedPicture) {
    // Reductions by ratios above and below 16 rows, enlargements (ratios up to
    // and below 0.5), pictures one pixel wide or high, and heights that are no
    // multiple of the 16-row decode bands.
    struct Case {
        int width, height;
        test::JpegOptions options;
    };
    request.jpegQuality = 100;  // small differences survive the encoding
    // 203 x 1999 becomes 8 x 75, so one thumbnail row spans about 26.7 source rows, more than a
    // 16-row band. 37 x 29 is enlarged, so several thumbnail rows fall on one source row.
    for (const Case& c :
         {Case{333, 250, {}}, Case{640, 480, {.progressive = true}}, Case{37, 29, {}}, Case{70, 53, {}},
          Case{1, 300, {}}, Case{300, 1, {}}, Case{203, 1999, {}}, Case{250, 1000, {.grayscale = true}}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        test::WriteJpeg(dir / "pic.jpg", c.width, c.height, c.options);
        const auto picture = DecodeJpeg(dir / "pic.jpg");
        ASSERT_TRUE(picture);
        std::vector<std::string> files;
        for (int32_t quality = AverageInteger; quality <= BestFloat; ++quality) {
            SCOPED_TRACE(quality);
            request.scaleQuality = quality;
            dims = {};
            Make("pic.jpg");
            files.push_back(test::ReadFile(thumbPath()));
            EXPECT_EQ(dims.PictureWidth, c.width);
            EXPECT_EQ(dims.PictureHeight, c.height);
            // The same thumbnail made by hand from the whole decoded picture.
            PixelBuffer thumb;
            ASSERT_TRUE(thumb.Allocate(dims.ThumbnailWidth, dims.ThumbnailHeight));
            ScaleThumbnail(PixelBufferSource(*picture), picture->width, picture->height, thumb, quality);
            EncodeThumbnail(thumb, dir / "by-hand.jpg", 100, false);
            EXPECT_EQ(files.back(), test::ReadFile(dir / "by-hand.jpg"));
        }
        // files is filled in order of quality, so indexing it by quality is right while
        // AverageInteger is 0 and the values are consecutive. The inequalities show that this
        // picture has enough detail to tell scaling qualities apart.
        if (c.width == 333) {
            EXPECT_NE(files[AverageInteger], files[BestFloat]);
            EXPECT_NE(files[GoodInteger], files[GoodFloat]);
        }
    }
}

// Keeps only a few rows through a StreamedThumbnail, and checks that the
// decode asks for rows as it says it does.
class StreamingSink : public JpegRowSink {
  public:
    StreamingSink(ThumbnailSize size, int32_t quality) : size_(size), quality_(quality) {}
    // Has to come before the first row. The thumbnail is allocated before Start because the scaler
    // fills it as rows arrive, and height_ is kept for the range checks of the later calls.
    bool Begin(int32_t width, int32_t height) override {
        height_ = height;
        EXPECT_TRUE(thumb.Allocate(size_.width, size_.height));
        return streamed.Start(width, height, thumb, quality_, kJpegBatchRows);
    }
    // A row may be asked for from the first one not yet reported up to kJpegBatchRows - 1 beyond
    // it. Earlier rows are closed, because streamed keeps few rows and may have given their memory
    // to later ones.
    uint8_t* RowFor(int32_t y) override {
        EXPECT_TRUE(y >= done_ && y < done_ + kJpegBatchRows && y < height_) << y << " after " << done_;
        return streamed.Row(y);
    }
    // rows is the running total and not an increment. A report has to go forward by at least one
    // row and at most a batch, and the total may not pass the picture height.
    void RowsDone(int32_t rows) override {
        EXPECT_GT(rows, done_);
        EXPECT_LE(rows, std::min(done_ + kJpegBatchRows, height_));
        done_ = rows;
        streamed.RowsDone(rows);
    }

    // streamed writes into thumb after Start without being passed it again, so the sink must not
    // be copied or moved while rows arrive.
    PixelBuffer thumb;
    StreamedThumbnail streamed;

  private:
    ThumbnailSize size_;
    int32_t quality_;
    int32_t height_ = 0, done_ = 0;
};

TEST(DecodeJpegRows, ThumbnailFromAFewRowsEqualsTheWholePictureScale) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ThumbnailSize thumb;
    };
    RawJpeg cmyk = Uniform(90, 70, JCS_CMYK, {191, 127, 255, 223});
    // Seven is no multiple of four, so the changes wander through the components: samples 0, 7, 14
    // and 21 belong to components 0, 3, 2 and 1. The cast wraps the values, for example 21 * 13 =
    // 273 to 17.
    for (size_t k = 0; k < cmyk.samples.size(); k += 7) cmyk.samples[k] = static_cast<uint8_t>(k * 13);
    const Case cases[] = {
        {"baseline", test::MakeJpeg(403, 701), {100, 75}},
        {"progressive", test::MakeJpeg(403, 701, {.progressive = true}), {57, 99}},
        {"gray", test::MakeJpeg(120, 333, {.grayscale = true}), {30, 83}},
        {"cmyk", Encode(cmyk), {20, 13}},
        {"enlarged", test::MakeJpeg(37, 29), {100, 75}},
    };
    for (const Case& c : cases) {
        const auto picture = DecodeJpeg(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(picture) << c.name;
        for (int32_t quality = AverageInteger; quality <= BestFloat; ++quality) {
            SCOPED_TRACE(testing::Message() << c.name << ", quality " << quality);
            StreamingSink sink(c.thumb, quality);
            ASSERT_TRUE(DecodeJpegRows(c.bytes.data(), c.bytes.size(), sink));
            EXPECT_TRUE(sink.streamed.Done());
            // Shows that rows are really let go: of 701 rows, fewer than 350 plus a batch may be
            // held.
            EXPECT_LT(sink.streamed.HeldRows(), picture->height / 2 + kJpegBatchRows);
            PixelBuffer whole;
            ASSERT_TRUE(whole.Allocate(c.thumb.width, c.thumb.height));
            ScaleThumbnail(PixelBufferSource(*picture), picture->width, picture->height, whole, quality);
            EXPECT_TRUE(SameBytes(sink.thumb, whole));
        }
    }
    // A file that is no JPEG picture tells the sink nothing.
    StreamingSink sink({10, 10}, BestFloat);
    const std::string text = "not a picture";
    EXPECT_FALSE(DecodeJpegRows(reinterpret_cast<const uint8_t*>(text.data()), text.size(), sink));
    EXPECT_FALSE(sink.thumb.bytes);
}

TEST(StreamedThumbnail, HoldsOnlyTheRowsItReadsAndGivesTheWholeScale) {
    // The producer scribbles over every row of a step before it writes the
    // rows it reports, as a decoder may; a ring one row too small would lose a
    // row still to be read.
    struct Case {
        int32_t width, height, thumbWidth, thumbHeight;
    };
    std::mt19937 random(11);
    for (const Case& c : {Case{640, 480, 100, 75}, Case{203, 1999, 8, 75}, Case{37, 29, 100, 75},
                          Case{70, 53, 100, 75}, Case{1, 300, 1, 75}, Case{300, 1, 100, 1},
                          Case{40, 997, 3, 2}, Case{31, 1000, 31, 1}, Case{50, 47, 50, 47}}) {
        PixelBuffer picture;
        ASSERT_TRUE(picture.Allocate(c.width, c.height));
        for (size_t k = 0; k < picture.ByteCount(); ++k) picture.bytes[k] = static_cast<uint8_t>(random());
        // Source rows for one thumbnail row: 480 / 75 is 6.4, so the window may be at most 7 + 2 =
        // 9 rows. An enlargement such as 29 to 75 has a ratio below 1 and a limit of 3.
        const double yRatio = static_cast<double>(c.height) / c.thumbHeight;
        // One value past BestFloat goes in as well; the streamed and the whole scale have to treat
        // it alike.
        for (int32_t quality = AverageInteger; quality <= BestFloat + 1; ++quality) {
            for (int32_t batch : {1, 5, 16}) {
                SCOPED_TRACE(testing::Message()
                             << c.width << "x" << c.height << " to " << c.thumbWidth << "x" << c.thumbHeight
                             << ", quality " << quality << ", batch " << batch);
                PixelBuffer thumb, whole;
                ASSERT_TRUE(thumb.Allocate(c.thumbWidth, c.thumbHeight));
                ASSERT_TRUE(whole.Allocate(c.thumbWidth, c.thumbHeight));
                StreamedThumbnail streamed;
                ASSERT_TRUE(streamed.Start(c.width, c.height, thumb, quality, batch));
                EXPECT_GE(streamed.RowWindow(), 1);
                EXPECT_LE(streamed.RowWindow(), static_cast<int32_t>(std::ceil(yRatio)) + 2);
                // The ring has to keep the rows still to be read while a batch is written: a
                // window of 9 and a batch of 16 make 24 rows. A picture with fewer rows than that
                // is held entirely.
                EXPECT_EQ(streamed.HeldRows(), std::min(c.height, streamed.RowWindow() + batch - 1));
                for (int32_t y = 0; y < c.height;) {
                    const int32_t step = std::min(c.height - y, batch);
                    for (int32_t k = 0; k < step; ++k) std::memset(streamed.Row(y + k), 0xA5, 3 * c.width);
                    // At least one row is reported, so the loop ends. When done is less than step,
                    // the rows beyond it keep the scribble and are written in a later round, so a
                    // scaler that reads unreported rows spoils the comparison.
                    const int32_t done = std::uniform_int_distribution<int32_t>(1, step)(random);
                    for (int32_t k = 0; k < done; ++k)
                        std::memcpy(streamed.Row(y + k), picture.Row(y + k), picture.RowBytes());
                    y += done;
                    streamed.RowsDone(y);
                }
                EXPECT_TRUE(streamed.Done());
                ScaleThumbnail(PixelBufferSource(picture), c.width, c.height, whole, quality);
                EXPECT_TRUE(SameBytes(thumb, whole));
            }
        }
    }
}

TEST_F(JpegThumb, ExistingTargetIsReplaced) {
    test::WriteJpeg(dir / "pic.jpg", 200, 150);
    // Longer than the thumbnail will be, so a writer that did not truncate would leave a tail of x
    // and a size of 200000.
    test::WriteFile(thumbPath(), std::string(200000, 'x'));
    Make("pic.jpg");
    const std::string written = test::ReadFile(thumbPath());
    ASSERT_GT(written.size(), 2u);
    EXPECT_LT(written.size(), 200000u);
    EXPECT_EQ(written.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(ReadFacts(thumbPath()).width, 100);
}

// The path itself writes nothing; its bytes are what the file writer, or the
// encoder writing straight to a file, put on disk.
TEST_F(JpegThumb, ThumbnailIsMadeInMemoryWithTheFileWritersBytes) {
    test::WriteJpeg(dir / "pic.jpg", 200, 150);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        request.progressive = progressive;
        const std::set<std::string> before = test::ListFilesRecursive(dir.path());
        const auto made = MakeJpegThumb(dir / "pic.jpg", request);
        ASSERT_TRUE(made);
        EXPECT_EQ(test::ListFilesRecursive(dir.path()), before);
        const auto picture = DecodeJpeg(dir / "pic.jpg");
        ASSERT_TRUE(picture);
        PixelBuffer thumb;
        ASSERT_TRUE(thumb.Allocate(100, 75));
        // The reference halves 200 x 150 to 100 x 75 with the request's own scale quality. The
        // file encoder, the memory encoder and the thumbnail path then have to give the same
        // bytes.
        ScaleThumbnail(PixelBufferSource(*picture), 200, 150, thumb, request.scaleQuality);
        EncodeThumbnail(thumb, dir / "direct.jpg", JpegQualityByte(request.jpegQuality), progressive);
        const std::string direct = test::ReadFile(dir / "direct.jpg");
        EXPECT_EQ(std::string(made->Jpeg.begin(), made->Jpeg.end()), direct);
        EXPECT_EQ(EncodeThumbnailToMemory(thumb, JpegQualityByte(request.jpegQuality), progressive),
                  made->Jpeg);
    }
    // A buffer without pixels has to be refused with an exception and not with an empty result;
    // reaching ADD_FAILURE means that nothing was thrown.
    PixelBuffer empty;
    try {
        EncodeThumbnailToMemory(empty, 80, false);
        ADD_FAILURE() << "no error";
    } catch (const ThumbnailEncodeError& e) {
        EXPECT_EQ(e.errnum, EINVAL);
    }
}

TEST_F(JpegThumb, UnwritableTargetThrowsInOutError) {
    test::WriteJpeg(dir / "pic.jpg", 200, 150);
    ASSERT_EQ(0, ::mkdir((dir / "taken").c_str(), 0755));
    const auto made = MakeJpegThumb(dir / "pic.jpg", request);
    ASSERT_TRUE(made);
    // A missing parent directory and an existing directory stop the write for root too, which
    // permission bits would not. The message has to name the target.
    for (const std::string& target : {dir / "no-such-dir/temp$$$.jpg", dir / "taken"}) {
        SCOPED_TRACE(target);
        try {
            WriteThumbnailFile(target, made->Jpeg);
            ADD_FAILURE() << "no error";
        } catch (const InOutError& e) {
            EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
        }
    }
}

TEST(DecodeJpeg, LimitsRefuseLargerPicturesAndMoreScans) {
    const std::vector<uint8_t> base = test::MakeJpeg(40, 30);
    const std::vector<uint8_t> prog = test::MakeJpeg(40, 30, {.progressive = true});
    struct Case {
        const std::vector<uint8_t>* bytes;
        uint64_t maxPixels;
        int maxScans;
        bool decodes;
    };
    // 40 x 30 is 1200 pixels, so a limit of 1200 lets it through and 1199 does not. Zero for
    // maxScans means no scan limit, and a limit of one still admits the baseline file.
    for (const Case& c : {Case{&base, 1200, 0, true}, Case{&base, 1199, 0, false}, Case{&base, 1200, 1, true},
                          Case{&prog, UINT64_MAX, 1, false}, Case{&prog, UINT64_MAX, 100, true}}) {
        SCOPED_TRACE(testing::Message() << c.maxPixels << " pixels, " << c.maxScans << " scans");
        JpegDecodeLimits limits;
        limits.maxPixels = c.maxPixels;
        limits.maxScans = c.maxScans;
        EXPECT_EQ(DecodeJpeg(c.bytes->data(), c.bytes->size(), limits).has_value(), c.decodes);
    }
}

// Small files that declare a great deal: the picture's own bytes with its
// last scan repeated, or its frame header claiming another size.
std::vector<uint8_t> WithLastScanRepeated(std::vector<uint8_t> jpeg, int times) {
    // Ends as the position of the last start-of-scan marker. In entropy-coded data FF is followed
    // by a stuffed zero or a restart marker, so picture data cannot look like FF DA.
    size_t sos = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    // The file must end with the two-byte end marker, which is taken off here and put back after
    // the copies.
    const size_t eoi = jpeg.size() - 2;
    // Copied out first, because the vector is shortened and grown below, which would invalidate
    // iterators into it.
    const std::vector<uint8_t> scan(jpeg.begin() + static_cast<std::ptrdiff_t>(sos),
                                    jpeg.begin() + static_cast<std::ptrdiff_t>(eoi));
    jpeg.resize(eoi);
    for (int i = 0; i < times; ++i) jpeg.insert(jpeg.end(), scan.begin(), scan.end());
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    return jpeg;
}

std::vector<uint8_t> DeclaringSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        // C0 starts a baseline frame header and C2 a progressive one. After the marker come two
        // length bytes and the precision, then height before width, high byte first: 30000 is
        // stored as 75 30 in hex. Only the declaration changes; the coded data stays as it was.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

// Every decode is bounded: a progressive file of 20,000 scans stops at the
// scan limit, a picture declaring more pixels than the limit allocates
// nothing, and one whose coefficients would not fit libjpeg's memory cap
// fails; none of them takes a thumbnail path near 1 GiB.
TEST(DecodeJpeg, TheDefaultLimitsStopFilesThatDeclareTooMuch) {
    const std::vector<uint8_t> prog = test::MakeJpeg(16, 16, {.progressive = true});
    const std::vector<uint8_t> scans = WithLastScanRepeated(prog, 20000);
    const std::vector<uint8_t> fewerScans = WithLastScanRepeated(prog, 100);
    const std::vector<uint8_t> huge = DeclaringSize(test::MakeJpeg(16, 16), 30000, 30000);
    // 16000 x 16000 is 256 million pixels. A progressive decode keeps the coefficients of the
    // whole picture, and at two bytes each the luminance alone needs 512 million bytes.
    const std::vector<uint8_t> hugeProg = DeclaringSize(prog, 16000, 16000);  // within the pixel limit
    EXPECT_LT(scans.size(), 2u << 20);
    EXPECT_LT(huge.size(), 2000u);

    EXPECT_FALSE(DecodeJpeg(scans.data(), scans.size()).has_value());
    const JpegDecodeLimits none{UINT64_MAX, 0, 0};
    EXPECT_TRUE(DecodeJpeg(scans.data(), scans.size(), none).has_value());      // the limit is what stops it
    EXPECT_TRUE(DecodeJpeg(fewerScans.data(), fewerScans.size()).has_value());  // repeated scans decode
    EXPECT_FALSE(DecodeJpeg(huge.data(), huge.size()).has_value());
    EXPECT_FALSE(DecodeJpeg(hugeProg.data(), hugeProg.size()).has_value());

    // The thumbnail paths, in a child whose peak memory is measured.
    test::TempDir dir;
    test::WriteFile(dir / "scans.jpg", scans);
    test::WriteFile(dir / "huge.jpg", huge);
    test::WriteFile(dir / "huge-prog.jpg", hugeProg);
    // A child keeps peaks that the test process reached earlier out of the measurement. Its exit
    // status is the number of thumbnails made, 0 to 3, and _exit keeps the parent's exit handlers
    // and buffered output from running twice.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int made = 0;
        for (const char* name : {"scans.jpg", "huge.jpg", "huge-prog.jpg"})
            if (MakeJpegThumb(dir / name, ThumbnailRequest{})) ++made;
        ::_exit(made);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "thumbnails made of files that declare too much";
    // RUSAGE_CHILDREN covers children that have been waited for, so this has to follow waitpid.
    // Linux gives ru_maxrss in kilobytes, so 1024 * 1024 stands for 1 GiB.
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024L) << "peak kilobytes";
}

// Why a decode gave nothing: a limit (the pixels its header declares,
// libjpeg's memory cap) says too large; anything about the bytes, the scan
// limit included, says bad bytes.
TEST(DecodeJpeg, FailuresTellALimitFromBadBytes) {
    const std::vector<uint8_t> prog = test::MakeJpeg(16, 16, {.progressive = true});
    std::vector<uint8_t> damaged = test::MakeJpeg(64, 48);
    damaged.resize(200);
    damaged.insert(damaged.end(), 3000, 0x00);
    const std::vector<uint8_t> notJpeg(3000, 'x');
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DecodeFailure failure;
    };
    const Case cases[] = {
        {"pixels over the limit", DeclaringSize(test::MakeJpeg(16, 16), 30000, 30000),
         DecodeFailure::TooLarge},
        {"coefficients over the memory cap", DeclaringSize(prog, 16000, 16000), DecodeFailure::TooLarge},
        {"20000 scans", WithLastScanRepeated(prog, 20000), DecodeFailure::BadBytes},
        {"damaged", damaged, DecodeFailure::BadBytes},
        {"not a JPEG", notJpeg, DecodeFailure::BadBytes},
        {"header cut", std::vector<uint8_t>(prog.begin(), prog.begin() + 30), DecodeFailure::BadBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at None for each case, so a kind that matches must have been set by this call.
        DecodeFailure failure = DecodeFailure::None;
        EXPECT_FALSE(MakeJpegThumb(c.bytes.data(), c.bytes.size(), ThumbnailRequest{}, &failure).has_value());
        EXPECT_EQ(failure, c.failure);
    }
    // A good picture leaves the failure untouched.
    DecodeFailure failure = DecodeFailure::None;
    EXPECT_TRUE(MakeJpegThumb(prog.data(), prog.size(), ThumbnailRequest{}, &failure).has_value());
    EXPECT_EQ(failure, DecodeFailure::None);
}

}  // namespace
}  // namespace vellumar
