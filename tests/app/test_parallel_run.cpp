// A whole run over a directory list writes the same bytes and shows the same
// status panel whatever the number of thumbnail workers: every file of the
// tree, the debug log, what the external converter was given and every call
// on the status panel are compared with the run on one worker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "model/run_window.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/format_pictures.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/pictures.h"
#include "tests/support/run_driving.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {
namespace {

// The window's calls go into the status view's event list, so that their
// order against the panel's is compared too.
class EventWindow : public RunWindow {
  public:
    explicit EventWindow(FakeStatusView& status) : status_(status) {}
    void ShowSettingsText(const TGallerySettings&) override { status_.events.push_back("window show"); }
    void LockInputs() override { status_.events.push_back("window lock"); }
    void UnlockInputs() override { status_.events.push_back("window unlock"); }
    void CloseMainWindow() override { status_.events.push_back("window close"); }

  private:
    FakeStatusView& status_;
};

std::vector<uint8_t> Gif(int width, int height, bool flat) {
    GifFile gif;
    gif.globalTable = RampTable(256);
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    if (flat)
        frame.indices.assign(static_cast<size_t>(width) * height, 77);
    else
        frame.indices = PhotoLikeIndices(width, height, 256);
    gif.frames = {frame};
    return EncodeGif(gif);
}

// What a run leaves and shows.
struct RunRecord {
    std::map<std::string, std::string> files;  // every file under the tree, relative path -> bytes
    std::string log;
    std::string converterRecord;
    std::vector<std::string> statusEvents;
    std::vector<std::string> boxes;
};

class ParallelRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::symlink(VELLUMAR_TEST_TOOLS_DIR "/fake_alch", (tools_ / "alch.exe").c_str()), 0);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (tools_.path() + ":" + oldPath_).c_str(), 1);
        ::setenv("FAKE_ALCH_RECORD", (tools_ / "record.txt").c_str(), 1);
        ::unsetenv("FAKE_ALCH_MODE");
        tree_ = root_ / "tree/";
        // The other formats of the decoded path, converted once for every run.
        const std::string source = tools_ / "source.pam";
        WriteNetpbm(source, PhotoPixels(150, 100, true));
        for (const char* name : {"river.webp", "map.tif", "phone.heic", "still.avif"}) {
            const std::string made = tools_ / name;
            ASSERT_EQ(RunTool({"convert", source, made}), 0) << name;
            converted_[name] = ReadFile(made);
        }
        const std::string large = tools_ / "large.ppm";
        WriteNetpbm(large, PhotoScene(700, 500));
        ASSERT_EQ(RunTool({"convert", large, tools_ / "wide.webp"}), 0);
        converted_["wide.webp"] = ReadFile(tools_ / "wide.webp");
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("FAKE_ALCH_RECORD");
    }

    // The same tree, at the same place, for every run: three directories
    // named by a list, the frame files, and pictures of every kind.
    void BuildTree() {
        std::filesystem::remove_all(tree_);
        std::filesystem::remove(tools_ / "record.txt");
        std::filesystem::create_directories(tree_ + "frame");
        WriteFile(tree_ + "frame/head.html", "<HTML><BODY>\r\n<H1><page></H1>\r\n<TABLE>\r\n");
        WriteFile(tree_ + "frame/foot.html", "</TABLE>\n</BODY></HTML>\n");
        WriteFile(tree_ + "frame/link-head.html", "<HTML><BODY><H2><PicName></H2>\r\n");
        WriteFile(tree_ + "frame/link-foot.html", "</BODY></HTML>\r\n");

        const std::string a = tree_ + "a/";
        std::filesystem::create_directories(a);
        for (int i = 1; i <= 16; ++i) {
            const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
            JpegOptions options;
            options.progressive = i % 5 == 0;
            options.grayscale = i % 7 == 0;
            WriteJpeg(a + "photo" + n + ".jpg", 160 + 9 * i, 120 + 5 * (i % 4), options);
        }
        WriteJpeg(a + "Tall.JPEG", 150, 400);
        WriteFile(a + "sea.gif", Gif(160, 120, false));
        WriteFile(a + "SKY.GIF", Gif(333, 97, false));
        WriteFile(a + "flat.gif", Gif(200, 150, true));  // its thumbnail is too small
        WriteFile(a + "broken.jpg", std::string(4000, 'x'));
        WriteFile(a + "broken2.gif", "GIF89a, and nothing of a picture");
        WriteFile(a + "cut.jpg", [] {
            const std::vector<uint8_t> whole = MakeJpeg(300, 200);
            return std::string(whole.begin(), whole.begin() + 200);
        }());
        WriteFile(a + "garden.png", EncodePng(PhotoPixels(180, 120)));
        WriteFile(a + "leaves.bin", EncodePng(PhotoPixels(90, 140, true)));  // known by its bytes
        WriteFile(a + "scan.bmp", std::string(2345, 'b'));                   // for the external converter
        WriteFile(a + "scan2.tif", std::string(1234, 't'));

        const std::string b = tree_ + "b/";
        std::filesystem::create_directories(b);
        for (int i = 1; i <= 7; ++i) WriteJpeg(b + "b" + std::to_string(i) + ".jpg", 200 + 11 * i, 150);
        WriteFile(b + "b8.gif", Gif(64, 48, false));
        WriteFile(b + "b9.pcx", std::string(999, 'p'));

        const std::string c = tree_ + "c/";
        std::filesystem::create_directories(c);
        WriteFile(c + "only-broken.jpg", std::string(100, 'z'));

        WriteFile(tree_ + "frame/dirs.txt", a + "\r\n;" + "a comment\r\n" + b + "\r\n" + c + "\r\n");
        if (largePictures_) {
            // Large enough to be decoded reduced in the fast mode.
            WriteJpeg(b + "wide.jpg", 900, 640);
            WriteFile(b + "broad.webp", converted_["wide.webp"]);
        }
    }

    RunRecord RunWith(int jobs, int decodeScale = 0) {
        BuildTree();
        TestRun run;
        TGallerySettings& s = run.settings;
        s.HeadFile = tree_ + "frame/head.html";
        s.FootFile = tree_ + "frame/foot.html";
        s.UseDirList = true;
        s.DirFile = tree_ + "frame/dirs.txt";
        s.ThumbLine = "3";
        s.RowsPerPage = "2";
        s.LinkToHTML = true;
        s.HTMLFileHeader = tree_ + "frame/link-head.html";
        s.HTMLFileFooter = tree_ + "frame/link-foot.html";
        s.ExtEnabled = true;
        s.SaveBrokenThumbs = true;
        s.BrokenThumbSize = "900";
        run.state.DebugMode = true;
        s.DecodeScale = decodeScale;
        run.state.Jobs = jobs;
        EventWindow window(run.status);
        ConvertButtonClick(run.ctx, window);

        RunRecord record;
        for (const std::string& f : ListFilesRecursive(tree_)) record.files[f] = ReadFile(tree_ + f);
        record.log = ReadFile(run.logPath);
        // Each run's work directory has a name of its own (mkdtemp): "work-*" stands for it.
        record.converterRecord = std::regex_replace(
            ReadFile(tools_ / "record.txt"), std::regex("/\\.vellumar/work-[^/]+/"), "/.vellumar/work-*/");
        record.statusEvents = run.status.events;
        record.boxes = run.boxes.shown;
        return record;
    }

    std::map<std::string, std::string> converted_;  // name -> bytes
    bool largePictures_ = false;
    TempDir root_;
    TempDir tools_;
    std::string tree_;
    std::string oldPath_;
};

TEST_F(ParallelRunTest, EveryWorkerCountWritesTheBytesOfOneWorker) {
    const RunRecord one = RunWith(1);

    // The tree exercised what it is meant to: good, broken and too-small
    // pictures, the decoded-picture path, the converter, several pages and
    // link pages.
    for (const char* f :
         {"a/photo01_tn.jpg",     "a/photo16_tn.jpg",  "a/Tall_tn.jpg",        "a/sea_tn.jpg",
          "a/SKY_tn.jpg",         "a/scan_tn.jpg",     "a/scan2_tn.jpg",       "a/garden_tn.jpg",
          "a/leaves_tn.jpg",      "a/broken/flat.gif", "a/broken/flat_tn.jpg", "a/broken/broken.jpg",
          "a/broken/broken2.gif", "a/broken/cut.jpg",  "a/page00001.html",     "a/page00004.html",
          "a/photo01_tn.html",    "b/b9_tn.jpg",       "b/page00002.html",     "c/broken/only-broken.jpg"})
        EXPECT_EQ(one.files.count(f), 1u) << f;
    EXPECT_EQ(one.files.count("c/page00001.html"), 0u) << "a page of no picture";
    EXPECT_EQ(one.files.count("a/flat_tn.jpg"), 0u);
    EXPECT_NE(one.log.find("(External) [scan.bmp] - Thumbnailing."), std::string::npos);
    EXPECT_NE(one.converterRecord.find("shape\tok"), std::string::npos);
    EXPECT_EQ(one.converterRecord.find("fd\t"), std::string::npos);
    EXPECT_TRUE(one.boxes.empty());

    for (int jobs : {2, 8}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        const RunRecord many = RunWith(jobs);
        std::vector<std::string> names, otherNames;
        for (const auto& [name, bytes] : one.files) names.push_back(name);
        for (const auto& [name, bytes] : many.files) otherNames.push_back(name);
        ASSERT_EQ(otherNames, names);
        for (const auto& [name, bytes] : one.files)
            EXPECT_TRUE(many.files.at(name) == bytes) << name << " differs";
        EXPECT_EQ(many.log, one.log);
        EXPECT_EQ(many.converterRecord, one.converterRecord);
        EXPECT_EQ(many.statusEvents, one.statusEvents);
        EXPECT_EQ(many.boxes, one.boxes);
    }
}

// The fast decode scale too writes the same bytes whatever the number of
// workers; against the exact mode it changes the pixels of the thumbnails of
// the pictures it reduces and nothing else (sizes, pages, link pages, log).
TEST_F(ParallelRunTest, TheFastDecodeScaleWritesTheSameBytesForEveryWorkerCount) {
    largePictures_ = true;
    const RunRecord exact = RunWith(1);
    const RunRecord one = RunWith(1, 2);
    std::vector<std::string> changed;
    ASSERT_EQ(one.files.size(), exact.files.size());
    for (const auto& [name, bytes] : exact.files) {
        ASSERT_EQ(one.files.count(name), 1u) << name;
        if (one.files.at(name) != bytes) changed.push_back(name);
    }
    // Only thumbnails change: Tall.JPEG (150 x 400 into 28 x 75) decodes at
    // 3/8, wide.jpg (900 x 640) at a quarter, broad.webp (700 x 500) at
    // 200 x 142, and the photos at least 7/8 of 200 x 104 wide at 7/8.
    for (const std::string& name : changed) EXPECT_TRUE(name.ends_with("_tn.jpg")) << name;
    for (const char* name : {"a/Tall_tn.jpg", "a/photo16_tn.jpg", "b/broad_tn.jpg", "b/wide_tn.jpg"})
        EXPECT_NE(std::find(changed.begin(), changed.end(), name), changed.end()) << name;
    EXPECT_EQ(std::find(changed.begin(), changed.end(), "a/photo01_tn.jpg"), changed.end());
    EXPECT_EQ(one.log, exact.log);
    EXPECT_EQ(one.statusEvents, exact.statusEvents);

    for (int jobs : {2, 8}) {
        SCOPED_TRACE(std::to_string(jobs) + " workers");
        const RunRecord many = RunWith(jobs, 2);
        ASSERT_EQ(many.files.size(), one.files.size());
        for (const auto& [name, bytes] : one.files) {
            ASSERT_EQ(many.files.count(name), 1u) << name;
            EXPECT_TRUE(many.files.at(name) == bytes) << name << " differs";
        }
        EXPECT_EQ(many.log, one.log);
        EXPECT_EQ(many.statusEvents, one.statusEvents);
    }
}

}  // namespace
}  // namespace vellumar::test
