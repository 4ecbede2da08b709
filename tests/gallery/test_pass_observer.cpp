// What the pass tells its observer: every picture's outcome once its files are
// where the outcome says, and every completed page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_system.h"
#include "gallery/directory_pass.h"
#include "model/pass_observer.h"
#include "tests/support/run_fixture.h"

namespace vellumar::test {
namespace {

// Every call as a line, and the structs as given; each call is checked against
// the disk at the moment it comes.
class RecordingObserver : public PassObserver {
  public:
    void DirectoryStarted(const std::string& dir) override { calls.push_back("start " + dir); }
    void DirectoryMissing(const std::string& dir) override { calls.push_back("missing " + dir); }
    void PictureAlreadyDone(const std::string&, const std::string& name) override {
        calls.push_back("done " + name);
    }
    void PicturePaged(const std::string& dir, const PagedPicture& p) override {
        calls.push_back("paged " + p.Name + " on " + p.Page);
        paged.push_back(p);
        EXPECT_EQ(FileExists(p.ThumbnailPath), p.ThumbnailKept) << p.Name;
        EXPECT_TRUE(FileExists(dir + p.Name));
    }
    void PictureBroken(const std::string& dir, const BrokenPicture& b) override {
        calls.push_back(std::string("broken ") + b.Name + " " + BrokenReasonText(b.Reason) + ", " +
                        BrokenPlaceText(b.Place));
        const bool moved = b.Place == BrokenPlace::MovedToBroken;
        EXPECT_EQ(FileExists(dir + b.Name), !moved) << b.Name;
        if (moved) {
            EXPECT_TRUE(FileExists(dir + "broken/" + b.Name));
        }
    }
    void PictureLeftOut(const std::string& dir, const LeftOutPicture& p) override {
        calls.push_back("left out " + p.Name + " for " + p.InTheWay);
        EXPECT_TRUE(FileExists(dir + p.Name)) << "nothing is moved";
        EXPECT_FALSE(FileExists(p.InTheWay));
    }
    void NotAPicture(const std::string& dir, const std::string& name) override {
        calls.push_back("not a picture " + name);
        EXPECT_TRUE(FileExists(dir + name)) << "nothing is moved";
    }
    void PageCreated(const std::string& dir, const std::string& page) override {
        calls.push_back("page " + page);
        // Complete when told: the page ends with its comment line.
        const std::string text = ReadFile(dir + page);
        EXPECT_NE(text.find(PageCommentLine() + "\r\n"), std::string::npos) << page;
    }
    void DirectoryFinished(const std::string& dir) override { calls.push_back("finish " + dir); }

    std::vector<std::string> calls;
    std::vector<PagedPicture> paged;
};

class ObserverTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        UseMarkerTemplates(run.settings);
        run.ctx.observer = &observer;
    }

    std::string dir;
    RecordingObserver observer;
};

TEST_F(ObserverTest, EveryOutcomeOfOnePass) {
    run.settings.ThumbLine = "2";
    run.settings.RowsPerPage = "1";
    AddJpeg(dir + "a.jpg", 160, 120);
    AddJpeg(dir + "b.jpg", 300, 150);
    AddJpeg(dir + "c.jpg");
    AddFile(dir + "c_tn.jpg", "c's thumbnail from an earlier run");
    AddCorrupt(dir + "d.jpg");
    AddFile(dir + "e.bmp", "a scan");
    AddCorrupt(dir + "f.gif");
    AddFile(dir + "g.txt", "notes");
    ASSERT_EQ(CreateDirectory(dir + "broken"), 0);
    AddFile(dir + "broken/f.gif", "an earlier broken f");
    ProcessDirectory(run.ctx, dir);

    EXPECT_EQ(observer.calls,
              (std::vector<std::string>{
                  "done c.jpg", "paged a.jpg on page00001.html", "paged b.jpg on page00001.html",
                  "page page00001.html",
                  "not a picture g.txt",  // told at once: nothing waits for the page
                  "broken d.jpg unreadable, moved to broken", "broken e.bmp unknown format, moved to broken",
                  "broken f.gif unreadable, name taken in broken",
                  // no page for d.jpg, e.bmp and f.gif: it would hold no picture
              }));
    ASSERT_EQ(observer.paged.size(), 2u);
    const PagedPicture& b = observer.paged[1];
    EXPECT_EQ(b.ThumbnailPath, dir + "b_tn.jpg");
    EXPECT_TRUE(b.ThumbnailKept);
    EXPECT_EQ(b.PictureWidth, 300);
    EXPECT_EQ(b.PictureHeight, 150);
    EXPECT_EQ(b.ThumbnailWidth, 100);
    EXPECT_EQ(b.ThumbnailHeight, 50);
}

// The reasons and places the first test does not reach. No page is made for
// the picture: it would hold none.
TEST_F(ObserverTest, TooSmallThumbnailAndMoveBrokenOff) {
    run.settings.BrokenThumbSize = "99999";
    run.settings.MoveBroken = false;
    AddJpeg(dir + "a.jpg");
    ProcessDirectory(run.ctx, dir);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"broken a.jpg thumbnail too small, MoveBroken off"}));
}

// A thumbnail directory that cannot hold the thumbnail: the picture is paged
// all the same, and the report says that its thumbnail was not put in place.
// A directory at the thumbnail's name is not the picture's thumbnail: the
// picture is reported as left out, the others are paged.
TEST_F(ObserverTest, DirectoryAtTheThumbnailsNameIsReported) {
    run.settings.ThumbDir = "thumbs";
    ASSERT_EQ(CreateDirectory(dir + "thumbs"), 0);
    ASSERT_EQ(CreateDirectory(dir + "thumbs/a_tn.jpg"), 0);
    AddJpegs(dir, {"a.jpg", "b.jpg"});
    ProcessDirectory(run.ctx, dir);
    EXPECT_EQ(observer.calls,
              (std::vector<std::string>{"left out a.jpg for " + dir + "thumbs/a_tn.jpg",
                                        "paged b.jpg on page00001.html", "page page00001.html"}));
    ASSERT_EQ(observer.paged.size(), 1u);
    EXPECT_TRUE(observer.paged[0].ThumbnailKept);
}

}  // namespace
}  // namespace vellumar::test
