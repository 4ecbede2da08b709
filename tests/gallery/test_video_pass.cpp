// Videos in a picture directory: posters on the page with the video tags,
// link pages that play a browser's videos and offer the others for download,
// videos without a poster and playlists left where they are, and the same
// files for any number of workers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "gallery/directory_pass.h"
#include "gallery/name_record.h"
#include "gallery/tags.h"
#include "tests/support/run_fixture.h"
#include "tests/support/video_files.h"

namespace vellumar::test {
namespace {

class VideoPassTest : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        dir = NewDir();
        UseMarkerTemplates(run.settings);
        run.settings.PictureEdit = "P <PicName> <Duration> <VideoSize> [<VideoBadge>]";
        run.settings.LinkToHTML = true;
        run.settings.HTMLImageLinkEdit = "<img src=\"<PicLink>\">";
        run.state.DebugMode = true;
    }

    void MakeVideos() {
        const TempDir work;
        for (const auto& [name, args] : std::map<std::string, std::vector<std::string>>{
                 {"beach.mp4",
                  {"-f", "lavfi", "-i", LightTopSource(64, 48, 10, 75), "-c:v", "libx264", "-preset",
                   "ultrafast"}},
                 {"party.mkv", {"-f", "lavfi", "-i", LightTopSource(48, 32, 10, 3), "-c:v", "libx264"}},
             }) {
            std::vector<std::string> all = args;
            all.push_back(dir + name);
            ASSERT_TRUE(RunFfmpeg(all)) << name;
        }
        const std::string whole = ReadFile(dir + "party.mkv");
        AddFile(dir + "cut.mkv", whole.substr(0, 200));
        AddFile(dir + "stream.m3u8", "#EXTM3U\n#EXTINF:10,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n");
        AddFile(dir + "fake.mp4", "ffconcat version 1.0\nfile 'beach.mp4'\n");
        AddJpeg(dir + "photo.jpg");
    }

    std::string dir;
};

TEST_F(VideoPassTest, VideosArePagedByTheirPostersAndTheRestIsLeftAlone) {
    MakeVideos();
    ProcessDirectory(run.ctx, dir);

    EXPECT_EQ(
        ListFilesRecursive(dir),
        (std::set<std::string>{"beach.mp4", "beach_tn.jpg", "beach_tn.html", "cut.mkv", "fake.mp4",
                               "party.mkv", "party_tn.jpg", "party_tn.html", "photo.jpg", "photo_tn.jpg",
                               "photo_tn.html", "page00001.html", "stream.m3u8", kNameRecordFile}));
    const std::string page = Contents(dir + "page00001.html");
    const std::string badge = "<span class=\"video-badge\" role=\"img\" aria-label=\"video\"></span>";
    EXPECT_NE(page.find("P beach.mp4 1:15 64x48 [" + badge + "]"), std::string::npos) << page;
    EXPECT_NE(page.find("P party.mkv 0:03 48x32 [" + badge + "]"), std::string::npos) << page;
    EXPECT_NE(page.find("P photo.jpg   []"), std::string::npos) << page;

    const std::string playable = ReadFile(dir + "beach_tn.html");
    EXPECT_NE(
        playable.find("<video controls preload=\"metadata\" src=\"beach.mp4\" poster=\"beach_tn.jpg\" "
                      "width=\"64\" height=\"48\"><a href=\"beach.mp4\" download>beach.mp4</a></video>"),
        std::string::npos)
        << playable;
    const std::string download = ReadFile(dir + "party_tn.html");
    EXPECT_NE(
        download.find("<a href=\"party.mkv\" download><img src=\"party_tn.jpg\" alt=\"party.mkv\"></a><br>"
                      "<a href=\"party.mkv\" download>party.mkv</a>"),
        std::string::npos)
        << download;
    EXPECT_EQ(download.find("<video"), std::string::npos);
    EXPECT_NE(ReadFile(dir + "photo_tn.html").find("<img src=\"photo.jpg\">"), std::string::npos);

    const std::string log = ReadFile(run.logPath);
    EXPECT_NE(log.find("(Internal) [beach.mp4] - Thumbnail created, resolution [64x48]\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("Unknown file extension [.m3u8]\r\n"), std::string::npos);
    for (const char* name : {"cut.mkv", "fake.mp4", "stream.m3u8"})
        EXPECT_EQ(log.find(std::string("(Error) Thumbnail [") + name), std::string::npos) << name;
}

// The workers make the posters ahead; what a run leaves is the same for
// one worker and for several.
TEST_F(VideoPassTest, SameFilesForAnyNumberOfWorkers) {
    MakeVideos();
    std::map<std::string, std::string> first;
    const std::set<std::string> inputs = ListFilesRecursive(dir);
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        run.state.Jobs = jobs;
        ProcessDirectory(run.ctx, dir);
        std::map<std::string, std::string> made;
        for (const std::string& name : ListFilesRecursive(dir))
            if (!inputs.count(name)) made[name] = ReadFile(dir + name);
        EXPECT_GT(made.size(), 5u);
        if (first.empty()) {
            first = made;
        } else {
            EXPECT_EQ(made, first);
        }
        for (const auto& entry : made) ASSERT_EQ(DeleteFile(dir + entry.first), 0);
    }
}

TEST(DurationText, MinutesAndSeconds) {
    for (const auto& [ms, text] : std::vector<std::pair<int64_t, std::string>>{{-1, ""},
                                                                               {0, "0:00"},
                                                                               {999, "0:00"},
                                                                               {59999, "0:59"},
                                                                               {60000, "1:00"},
                                                                               {75500, "1:15"},
                                                                               {3600000, "60:00"},
                                                                               {36061000, "601:01"}}) {
        EXPECT_EQ(DurationText(ms), text) << ms;
    }
}

}  // namespace
}  // namespace vellumar::test
