// The report's record of outcomes the pass tells it, checked call by call:
// the ones that are hard to bring about in a child process (a directory
// another run holds) and the converter that cannot be started.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli/clock_text.h"
#include "cli/run_report.h"
#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(RunReport, BusyDirectoryAndPictureNotConverted) {
    RunReport report;
    report.DirectoryStarted("/a/");
    report.DirectoryBusy("/a/");
    report.DirectoryFinished("/a/");
    report.DirectoryStarted("/b/");
    report.PictureLeftInPlace("/b/", "scan.bmp");
    report.PageCreated("/b/", "page00001.html");
    report.DirectoryFinished("/b/");
    EXPECT_TRUE(report.HasTroubles());

    const RunTotals t = report.Totals();
    EXPECT_EQ(t.directories, 2);
    EXPECT_EQ(t.directoriesBusy, 1);
    EXPECT_EQ(t.leftInPlace, 1);
    EXPECT_EQ(t.pagesCreated, 1);

    const nlohmann::json j =
        nlohmann::json::parse(ReportJson(report, RunEnding{1, "completed", {}, 0.5, ""}));
    EXPECT_EQ(j["directories"][0]["busy"], true);
    EXPECT_EQ(j["directories"][1]["busy"], false);
    EXPECT_EQ(j["totals"]["directories_busy"], 1);
    const nlohmann::json& picture = j["directories"][1]["pictures"][0];
    EXPECT_EQ(picture["name"], "scan.bmp");
    EXPECT_EQ(picture["outcome"], "left_in_place");
    EXPECT_EQ(picture["left_because"], "converter_not_started");

    const std::vector<std::string> lines = SummaryLines(report, "00:00.01");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(Contains(lines[0], "2 directories, 1 new page, 0 pictures paged")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "1 left in place, 1 directory skipped")) << lines[0];
    EXPECT_EQ(lines[1], "  skipped (another run is working there): /a/");
    EXPECT_EQ(lines[2], "  left in place: /b/scan.bmp (the converter cannot be started)");
}

// A broken picture's failure, when the decoder or the converter told one,
// goes into its entry and its summary line; one broken for its size has none.
TEST(RunReport, BrokenPicturesCarryTheirFailure) {
    struct Case {
        BrokenPicture picture;
        const char* key;   // "" for none
        const char* line;  // the summary line
    };
    const Case cases[] = {
        {{"cut.jpg",
          BrokenReason::Unreadable,
          BrokenPlace::MovedToBroken,
          0,
          {FailureKind::Truncated, 0, "JPEG datastream contains no image"}},
         "truncated",
         "  moved to broken/: /d/cut.jpg (unreadable): cut short [JPEG datastream contains no image]"},
        {{"scan.tif",
          BrokenReason::Unreadable,
          BrokenPlace::MoveBrokenOff,
          0,
          {FailureKind::ConverterFailed, 3, {}}},
         "converter_failed",
         "  left in place: /d/scan.tif (unreadable; MoveBroken off): the converter failed with status 3"},
        {{"deep.png",
          BrokenReason::Unreadable,
          BrokenPlace::MovedToBroken,
          0,
          {FailureKind::Unsupported, 0, {}}},
         "unsupported",
         "  moved to broken/: /d/deep.png (unreadable): unsupported variant"},
        {{"tiny.jpg", BrokenReason::ThumbnailTooSmall, BrokenPlace::MovedToBroken, 0, {}},
         "",
         "  moved to broken/: /d/tiny.jpg (thumbnail too small)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.Name);
        RunReport report;
        report.DirectoryStarted("/d/");
        report.PictureBroken("/d/", c.picture);
        report.DirectoryFinished("/d/");
        const nlohmann::json j =
            nlohmann::json::parse(ReportJson(report, RunEnding{1, "completed", {}, 0.5, ""}));
        const nlohmann::json& entry = j["directories"][0]["pictures"][0];
        if (*c.key == '\0') {
            EXPECT_FALSE(entry.contains("failure"));
        } else {
            EXPECT_EQ(entry["failure"], c.key);
            EXPECT_EQ(entry["failure_text"], FailureReasonText(c.picture.Failure));
        }
        const std::vector<std::string> lines = SummaryLines(report, "00:00.01");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.line);
    }
}

// A RAW file shown as its JPEG and a file that is not a picture: neither is
// a trouble; the report names the JPEG.
TEST(RunReport, RawShownAsJpegAndNotAPicture) {
    RunReport report;
    report.DirectoryStarted("/c/");
    report.RawShownAsJpeg("/c/", "IMG_1.CR2", "IMG_1.JPG");
    report.NotAPicture("/c/", "IMG_1.CR2.xmp");
    report.DirectoryFinished("/c/");
    EXPECT_FALSE(report.HasTroubles());
    EXPECT_EQ(report.Totals().rawShownAsJpeg, 1);
    EXPECT_EQ(report.Totals().notPictures, 1);
    const nlohmann::json j =
        nlohmann::json::parse(ReportJson(report, RunEnding{0, "completed", {}, 0.1, ""}));
    const nlohmann::json& raw = j["directories"][0]["pictures"][0];
    EXPECT_EQ(raw["outcome"], "shown_as_jpeg");
    EXPECT_EQ(raw["jpeg"], "IMG_1.JPG");
    EXPECT_EQ(j["directories"][0]["pictures"][1]["outcome"], "not_a_picture");
    EXPECT_EQ(j["totals"]["raw_shown_as_jpeg"], 1);
}

// A picture the converter would make, with no converter to start: it stays
// where it is, new for a later run, and the status says the run is not whole.
TEST_F(BatchTest, PictureLeftForAConverterThatCannotStart) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    WriteFile(dir + "scan.bmp", std::string(3000, 'b'));
    ChildLaunch launch;
    launch.set = {"PATH=" + work.path() + "nothing-here"};
    const ChildOutcome r = Batch({"--set", "ExtEnabled=on", "--report", "-", dir}, true, launch);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(FileExists(dir + "scan.bmp"));
    const nlohmann::json j = nlohmann::json::parse(r.out);
    bool found = false;
    for (const nlohmann::json& p : j["directories"][0]["pictures"]) {
        if (p["name"] != "scan.bmp") continue;
        found = true;
        EXPECT_EQ(p["outcome"], "left_in_place");
        EXPECT_EQ(p["left_because"], "converter_not_started");
    }
    EXPECT_TRUE(found) << r.out;
    EXPECT_TRUE(Contains(r.err, "left in place: " + dir + "scan.bmp (the converter cannot be started)"))
        << r.err;
}

// Durations on standard error read as a clock: the window's "00:01.05"
// (one minute, five seconds) would read as a second and a fraction.
TEST(ClockText, HoursMinutesAndSeconds) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "00:00:00"},         {1'800, "00:00:01"},        {65'000, "00:01:05"},
        {3'723'000, "01:02:03"}, {360'000'000, "100:00:00"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(ClockText(ms), text) << ms;
    EXPECT_EQ(ClockTextOfStatus("00:01.05"), "00:01:05");
    for (const char* other : {"", "unknown", "1.5", "00:01.5"}) EXPECT_EQ(ClockTextOfStatus(other), other);
}

}  // namespace
}  // namespace vellumar::test
