// Why a picture made no thumbnail, as the run reports it: a table of damaged
// files of each format, and of converter endings, to the reason its report
// carries (the debug log keeps its lines).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gallery/directory_pass.h"
#include "imaging/failure_reason.h"
#include "model/pass_observer.h"
#include "tests/support/format_pictures.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/pictures.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Reports are keyed by the bare file name and the first argument is dropped, so a second report of
// the same name replaces the earlier one, whichever directory it came from.
struct BrokenRecorder : PassObserver {
    void PictureBroken(const std::string&, const BrokenPicture& p) override { broken[p.Name] = p; }
    std::map<std::string, BrokenPicture> broken;
};

// Only shortens when keep is below the size. A larger keep would pad the file with zero bytes
// instead, so callers must know the picture is longer.
Bytes Cut(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}

// The offset of the first marker 0xFF code in a JPEG file.
size_t MarkerAt(const Bytes& jpeg, uint8_t code) {
    // The scan starts after the two bytes of the start marker and compares raw byte pairs without
    // walking the segments, so it suits markers that come early in the file.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    // The size stands for "not found". The callers below add offsets to the result without a
    // check, so they rely on the marker being present.
    return jpeg.size();
}

Bytes Jpeg() { return MakeJpeg(64, 48); }

// A JPEG whose frame header says 12-bit samples, a variant the decoder does not take.
Bytes TwelveBitJpeg() {
    Bytes b = Jpeg();
    // A frame header is FF C0, two length bytes, then the sample precision, which puts the
    // precision at offset 4 from the marker.
    b[MarkerAt(b, 0xC0) + 4] = 12;
    return b;
}

// A JPEG whose frame header says the picture has no rows.
Bytes NoRowsJpeg() {
    Bytes b = Jpeg();
    const size_t sof = MarkerAt(b, 0xC0);
    // The row count is the big-endian pair right after the precision, at offsets 5 and 6, and both
    // bytes must be zeroed to make it 0.
    b[sof + 5] = 0;
    b[sof + 6] = 0;
    return b;
}

Bytes Png() { return EncodePng(PhotoPixels(40, 30)); }

// A PNG whose header chunk's checksum is wrong.
Bytes BadCrcPng() {
    Bytes b = Png();
    // XOR with 0xFF changes the byte whatever the checksum was, while a fixed value could happen
    // to equal the right one.
    b[29] ^= 0xFF;  // the IHDR chunk's CRC: 8 signature + 8 length/type + 13 data
    return b;
}

// With image false the file still has its header, screen size, colour table and trailer, so it is
// complete in form and merely holds no frame.
Bytes Gif(bool trailer = true, bool image = true) {
    GifFile file;
    file.screenWidth = 8;
    file.screenHeight = 8;
    file.globalTable = RampTable(4);
    if (image) {
        GifFrame frame;
        frame.width = 8;
        frame.height = 8;
        frame.indices = PhotoLikeIndices(8, 8, 4);
        file.frames.push_back(frame);
    }
    file.trailer = trailer;
    return EncodeGif(file);
}

class FailureReasonTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        // The context keeps a pointer to a member of the fixture, so the recorder lives as long as
        // any pass the test runs.
        run.ctx.observer = &recorder;
    }
    std::string dir;
    BrokenRecorder recorder;
};

TEST_F(FailureReasonTest, DamagedFilesOfEachFormatTellWhy) {
    struct Case {
        const char* name;
        std::function<Bytes()> bytes;
        FailureKind kind;
    };
    // The cut points matter. A GIF's signature takes 6 bytes and its screen descriptor 7, so 13
    // bytes end just before the colour table. A PNG's signature and header chunk take 8 + 25 = 33
    // bytes, so 60 leaves the header whole and breaks off later. FF D8 alone is a valid JPEG start
    // with nothing after it, hence Truncated, while 3000 letters have no JPEG start at all and
    // count as BadData.
    const Case cases[] = {
        {"cut-in-header.jpg", [] { return Cut(Jpeg(), 40); }, FailureKind::Truncated},
        {"twelve-bit.jpg", TwelveBitJpeg, FailureKind::Unsupported},
        {"no-rows.jpg", NoRowsJpeg, FailureKind::BadData},
        {"signature-only.jpg",
         [] {
             return Bytes{0xFF, 0xD8};
         },
         FailureKind::Truncated},
        {"cut.png", [] { return Cut(Png(), 60); }, FailureKind::Truncated},
        {"bad-crc.png", BadCrcPng, FailureKind::BadData},
        {"cut.gif", [] { return Cut(Gif(), 13); }, FailureKind::Truncated},
        {"no-image.gif", [] { return Gif(true, false); }, FailureKind::BadData},
        {"not-a-jpeg.jpg", [] { return Bytes(3000, 'x'); }, FailureKind::BadData},
    };
    for (const Case& c : cases) {
        const Bytes b = c.bytes();
        AddFile(dir + c.name, std::string(b.begin(), b.end()));
    }
    // One pass handles all the files together, so this also shows that a broken picture does not
    // keep the others from being reported.
    ProcessDirectory(run.ctx, dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the lookup by operator[], which would insert an empty entry for a name
        // that was not reported.
        ASSERT_EQ(recorder.broken.count(c.name), 1u);
        const BrokenPicture& p = recorder.broken[c.name];
        EXPECT_EQ(p.Reason, BrokenReason::Unreadable);
        EXPECT_EQ(p.Failure.kind, c.kind) << FailureReasonText(p.Failure);
    }
    // libjpeg's own words come with its reasons.
    EXPECT_EQ(FailureReasonText(recorder.broken["twelve-bit.jpg"].Failure),
              "unsupported variant [Unsupported JPEG data precision 12]");
}

// The formats read through their libraries, made by ImageMagick and cut short.
TEST_F(FailureReasonTest, LibraryFormatsCutShortTellWhy) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string source = NewDir() + "source.ppm";
    WriteNetpbm(source, PhotoPixels(64, 48));
    struct Case {
        const char* name;
        FailureKind kind;
    };
    const Case cases[] = {
        {"cut.webp", FailureKind::Truncated},
        {"cut.heic", FailureKind::Truncated},
    };
    for (const Case& c : cases) {
        // The whole picture goes to a directory of its own, so the pass over dir meets only the
        // shortened copy.
        const std::string made = NewDir() + c.name;
        ASSERT_EQ(RunTool({"convert", source, made}), 0) << c.name;
        const std::string whole = ReadFile(made);
        // Multiplying before dividing keeps the integer arithmetic right: 1000 bytes give 2000 / 3
        // = 666, whereas 2 / 3 on its own would be 0.
        AddFile(dir + c.name, whole.substr(0, whole.size() * 2 / 3));
    }
    ProcessDirectory(run.ctx, dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(recorder.broken.count(c.name), 1u);
        EXPECT_EQ(recorder.broken[c.name].Failure.kind, c.kind)
            << FailureReasonText(recorder.broken[c.name].Failure);
    }
}

class ConverterReasonTest : public FailureReasonTest {
  protected:
    void SetUp() override {
        FailureReasonTest::SetUp();
        tools = NewDir();
        ASSERT_EQ(::symlink(VELLUMAR_TEST_TOOLS_DIR "/fake_alch", (tools + "alch.exe").c_str()), 0);
        const char* path = std::getenv("PATH");
        // getenv gives null when PATH is unset, which a std::string must not be built from. The
        // value is copied before setenv, which may invalidate the pointer.
        oldPath = path ? path : "";
        ::setenv("PATH", (tools + ":" + oldPath).c_str(), 1);
        run.settings.ExtEnabled = true;
        // Keeps the hanging case short, as the pass waits this long before it gives up on the
        // converter.
        run.state.ConverterTimeoutSeconds = 1;
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        ::unsetenv("FAKE_ALCH_MODE");
        FailureReasonTest::TearDown();
    }
    std::string tools, oldPath;
};

TEST_F(ConverterReasonTest, ConverterEndingsTellWhy) {
    struct Case {
        const char* mode;
        FailureReason reason;
        const char* text;
    };
    // The reason's second member is the exit status, which the text shows for ConverterFailed: 3
    // becomes "status 3". The third is a detail that follows the kind's words in brackets when it
    // is not empty.
    const Case cases[] = {
        {"failing", {FailureKind::ConverterFailed, 3, {}}, "the converter failed with status 3"},
        {"none", {FailureKind::ConverterFailed, 1, {}}, "the converter failed with status 1"},
        {"hang", {FailureKind::TimedOut, 0, {}}, "the converter timed out"},
        {"garbage",
         {FailureKind::BadData, 0, "the converter's output is no JPEG"},
         "bad data [the converter's output is no JPEG]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        dir = NewDir();
        AddFile(dir + "scan.tif", std::string(2000, 't'));
        ::setenv("FAKE_ALCH_MODE", c.mode, 1);
        // Each mode uses the same file name, so an entry left from the previous mode would satisfy
        // the count check below even if nothing was reported.
        recorder.broken.clear();
        ProcessDirectory(run.ctx, dir);
        ASSERT_EQ(recorder.broken.count("scan.tif"), 1u);
        EXPECT_EQ(recorder.broken["scan.tif"].Failure, c.reason);
        EXPECT_EQ(FailureReasonText(recorder.broken["scan.tif"].Failure), c.text);
    }
}

// A thumbnail that came out too small, and a name of no known format, are
// broken for no failure of a decoder: they carry none.
TEST_F(FailureReasonTest, BrokenWithoutADecoderFailureCarriesNone) {
    // A limit far above what the thumbnail of tiny.jpg reaches, so a picture that decodes without
    // trouble still counts as broken.
    run.settings.BrokenThumbSize = "100000";
    AddJpeg(dir + "tiny.jpg");
    AddFile(dir + "scan.bmp", std::string(100, 'b'));
    ProcessDirectory(run.ctx, dir);
    ASSERT_EQ(recorder.broken.size(), 2u);
    EXPECT_EQ(recorder.broken["tiny.jpg"].Reason, BrokenReason::ThumbnailTooSmall);
    EXPECT_EQ(recorder.broken["tiny.jpg"].Failure.kind, FailureKind::None);
    EXPECT_EQ(recorder.broken["scan.bmp"].Reason, BrokenReason::UnknownFormat);
    EXPECT_EQ(recorder.broken["scan.bmp"].Failure.kind, FailureKind::None);
}

}  // namespace
}  // namespace vellumar::test
