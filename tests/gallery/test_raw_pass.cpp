// RAW files in a picture directory: paged by their preview or demosaic under
// any RAW name (a TIFF-based RAW is told by its extension), a damaged one
// broken like any picture.
#include <gtest/gtest.h>

#include <string>

#include "base/file_system.h"
#include "gallery/directory_pass.h"
#include "tests/support/dng_files.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

class RawPassTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        UseMarkerTemplates(run.settings);
        run.settings.PictureEdit = "P <PicName> <PicWidth>x<PicHeight>";
        run.state.DebugMode = true;
    }
    std::string dir;
};

TEST_F(RawPassTest, RawFilesArePagedAndDamagedOnesAreBroken) {
    DngLayout preview;
    preview.preview = DngPreview::Jpeg;
    ASSERT_TRUE(WriteDng(dir + "a.dng", preview));
    DngLayout side;
    side.orientation = 6;
    ASSERT_TRUE(WriteDng(dir + "b.NEF", side));  // DNG bytes under a Nikon name: LibRaw reads the bytes
    AddFile(dir + "c.CR2", std::string(4000, 'c'));
    ProcessDirectory(run.ctx, dir);

    EXPECT_TRUE(FileExists(dir + "a_tn.jpg"));
    EXPECT_TRUE(FileExists(dir + "b_tn.jpg"));
    EXPECT_TRUE(FileExists(dir + "broken/c.CR2"));
    const std::string page = Contents(dir + "page00001.html");
    EXPECT_NE(page.find("P a.dng 128x96"), std::string::npos) << page;
    EXPECT_NE(page.find("P b.NEF 96x128"), std::string::npos) << page;
    const std::string log = ReadFile(run.logPath);
    EXPECT_NE(log.find("(Internal) [b.NEF] - Thumbnail created, resolution [96x128]\r\n"), std::string::npos);
    EXPECT_NE(log.find("(Internal) [c.CR2] - Thumbnailing . . .\r\n(Error) Thumbnail [c.CR2] corrupted\r\n"),
              std::string::npos);
}

// A RAW file beside a JPEG of the same name is shown once, as the JPEG (with
// the names of the stem rule, as before the RAW came), and the JPEG's link
// page links the RAW; with PairRawWithJpeg off both are pictures.
TEST_F(RawPassTest, RawAndJpegPairIsShownOnceAsTheJpeg) {
    run.settings.LinkToHTML = true;
    run.settings.HTMLImageLinkEdit = "<img src=\"<PicLink>\">";
    for (const bool paired : {true, false}) {
        SCOPED_TRACE(paired);
        dir = NewDir();
        run.settings.PairRawWithJpeg = paired;
        ASSERT_TRUE(WriteDng(dir + "IMG_1.CR2", DngLayout{}));
        AddJpeg(dir + "IMG_1.JPG");
        ASSERT_TRUE(WriteDng(dir + "IMG_2.NEF", DngLayout{}));  // alone
        ASSERT_TRUE(WriteDng(dir + "IMG_3.dng", DngLayout{}));
        AddJpeg(dir + "IMG_3.jpeg");
        ProcessDirectory(run.ctx, dir);

        const std::string page = Contents(dir + "page00001.html");
        for (const char* shown : {"IMG_1.JPG", "IMG_2.NEF", "IMG_3.jpeg"})
            EXPECT_NE(page.find(std::string("P ") + shown + " "), std::string::npos) << shown;
        for (const char* raw : {"IMG_1.CR2", "IMG_3.dng"}) {
            EXPECT_EQ(page.find(std::string("P ") + raw + " ") == std::string::npos, paired) << raw;
            EXPECT_TRUE(FileExists(dir + raw)) << raw;
        }
        EXPECT_FALSE(IsDirectory(dir + "broken"));
        if (paired) {
            EXPECT_TRUE(FileExists(dir + "IMG_1_tn.jpg"));
            EXPECT_FALSE(FileExists(dir + "IMG_1.CR2_tn.jpg"));
            const std::string link = ReadFile(dir + "IMG_1_tn.html");
            EXPECT_NE(link.find("<img src=\"IMG_1.JPG\">\r\n<p class=\"raw-file\">RAW: <a href=\"IMG_1.CR2\" "
                                "download>IMG_1.CR2</a></p>\r\n"),
                      std::string::npos)
                << link;
            EXPECT_NE(ReadFile(dir + "IMG_3_tn.html").find("<a href=\"IMG_3.dng\" download>"),
                      std::string::npos);
            EXPECT_EQ(ReadFile(dir + "IMG_2_tn.html").find("raw-file"), std::string::npos);
        } else {
            // The shared stem names both from their whole names.
            EXPECT_TRUE(FileExists(dir + "IMG_1.CR2_tn.jpg"));
            EXPECT_TRUE(FileExists(dir + "IMG_1.JPG_tn.jpg"));
        }
    }
}

}  // namespace
}  // namespace vellumar::test
