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
    DngSpec preview;
    preview.preview = DngPreview::Jpeg;
    ASSERT_TRUE(WriteDng(dir + "a.dng", preview));
    DngSpec side;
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

}  // namespace
}  // namespace vellumar::test
