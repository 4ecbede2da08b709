// The pass chooses the decoded path from a picture's bytes: PNG (and the
// other formats the decoded path reads) under any name, a PNG named .jpg;
// JPEG and GIF names with their own bytes keep their paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_system.h"
#include "gallery/directory_pass.h"
#include "tests/support/format_pictures.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

class DecodedFormatsPassTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        UseMarkerTemplates(run.settings);
        run.state.DebugMode = true;
    }

    void AddBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        AddFile(dir + name, std::string(bytes.begin(), bytes.end()));
    }

    std::string Log() const { return ReadFile(run.logPath); }
    std::string Page(int n) const { return Contents(dir + "page0000" + std::to_string(n) + ".html"); }

    std::string dir;
};

TEST_F(DecodedFormatsPassTest, PicturesAreKnownByTheirBytes) {
    run.settings.PictureEdit = "P <PicName> <PicWidth>x<PicHeight>";
    const std::vector<uint8_t> png = EncodePng(PhotoPixels(120, 80));
    AddBytes("garden.png", png);
    AddBytes("saved-as.jpg", png);  // a PNG under a JPEG name
    AddBytes("scan.bin", png);
    AddJpeg(dir + "photo.jpg");
    std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    AddBytes("cut.png", cut);
    AddFile(dir + "notes.png", "not a picture at all");
    ProcessDirectory(run.ctx, dir);

    for (const char* stem : {"garden", "saved-as", "scan", "photo"})
        EXPECT_TRUE(FileExists(dir + stem + "_tn.jpg")) << stem;
    EXPECT_TRUE(FileExists(dir + "broken/cut.png"));
    EXPECT_TRUE(FileExists(dir + "broken/notes.png"));
    const std::string log = Log();
    for (const char* name : {"garden.png", "saved-as.jpg", "scan.bin"}) {
        const std::string n = name;
        EXPECT_NE(log.find("(Internal) [" + n + "] - Thumbnailing . . .\r\n(Internal) [" + n +
                           "] - Thumbnail created, resolution [120x80]\r\n"),
                  std::string::npos)
            << n;
    }
    EXPECT_NE(
        log.find("(Internal) [cut.png] - Thumbnailing . . .\r\n(Error) Thumbnail [cut.png] corrupted\r\n"),
        std::string::npos);
    // Bytes of no known format keep the way they had.
    EXPECT_NE(log.find("Unknown file extension [.png]\r\n(Error) Thumbnail [notes.png] corrupted\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("(Internal) [photo.jpg] - Thumbnail created, resolution [160x120]\r\n"),
              std::string::npos);
    EXPECT_NE(Page(1).find("P garden.png 120x80"), std::string::npos);
}

// A directory of every format the decoded path reads, each with a cut copy:
// only the cut copies are broken.
TEST_F(DecodedFormatsPassTest, EveryFormatIsPagedAndOnlyBrokenCopiesAreMoved) {
    const TempDir work;  // the converter's files, outside the picture directory
    const std::string source = work / "source.pam";
    WriteNetpbm(source, PhotoPixels(90, 60, true));
    const std::vector<std::string> names = {"a.png", "b.webp", "c.tif", "d.heic", "e.avif", "f.jpg"};
    std::vector<std::string> paged;
    for (const std::string& name : names) {
        const std::string made = work / ("made-" + name);
        ASSERT_EQ(RunTool({"convert", source, made}), 0) << name;
        const std::string bytes = ReadFile(made);
        AddFile(dir + name, bytes);
        AddFile(dir + "cut-" + name, bytes.substr(0, bytes.size() / 3));
        paged.push_back(name);
    }
    ProcessDirectory(run.ctx, dir);

    for (const std::string& name : names) {
        EXPECT_TRUE(FileExists(dir + name)) << name;
        EXPECT_TRUE(FileExists(dir + Stem(name) + "_tn.jpg")) << name;
        EXPECT_NE(Log().find("(Internal) [" + name + "] - Thumbnail created, resolution [90x60]"),
                  std::string::npos)
            << name;
        // A cut JPEG is still a picture, as it always was; the others are broken.
        if (name != "f.jpg") {
            EXPECT_TRUE(FileExists(dir + "broken/cut-" + name)) << name;
        }
    }
}

// A picture turned by its orientation is laid out as displayed: its sizes on
// the page and on its link page are swapped.
TEST_F(DecodedFormatsPassTest, SidewaysPictureShowsItsDisplayedSizes) {
    run.settings.PictureEdit = "P <PicName> <PicWidth>x<PicHeight>";
    PngExtras extras;
    extras.exif = ExifWithOrientation(6);
    AddBytes("phone.png", EncodePng(PhotoPixels(120, 80), extras));
    run.settings.LinkToHTML = true;
    run.settings.HTMLImageLinkEdit = defaults::HTMLImageLinkEdit;
    ProcessDirectory(run.ctx, dir);

    EXPECT_NE(
        Contents(dir + "phone_tn.html").find("<IMG WIDTH=80 HEIGHT=120 ALT=\"80x120\" SRC=\"phone.png\">"),
        std::string::npos)
        << Contents(dir + "phone_tn.html");

    EXPECT_NE(Page(1).find("P phone.png 80x120"), std::string::npos);
    EXPECT_NE(Log().find("(Internal) [phone.png] - Thumbnail created, resolution [80x120]\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace vellumar::test
