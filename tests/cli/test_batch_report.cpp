// The JSON report checked against the files the run left on disk, --shard
// splitting a list into parts that together make it whole, and --jobs
// changing nothing a run leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

using nlohmann::json;

json ReadReport(const std::string& path) { return json::parse(ReadFile(path)); }

TEST_F(BatchTest, ReportAgreesWithTheFilesOnDisk) {
    const std::string a = NewDir("a");
    const std::string b = NewDir("b");
    AddJpegs(a, 5);
    WriteJpeg(a + "wide.jpg", 300, 100);
    WriteFile(a + "p01_tn.jpg", std::vector<uint8_t>(MakeJpeg(100, 75)));  // p01 is already done
    WriteFile(a + "bad.jpg", std::string(2000, 'x'));
    WriteFile(a + "readme.txt", "words");
    ASSERT_EQ(::mkdir((a + "broken").c_str(), 0755), 0);
    WriteFile(a + "taken.gif", std::string(2000, 'y'));
    WriteFile(a + "broken/taken.gif", "an earlier one");
    AddJpegs(b, 2, "b");
    const ChildOutcome r = Batch({"--set", "ThumbLine=2", "--set", "RowsPerPage=1", "--report", "run.json", a,
                                  b, work.path() + "gone"});
    ASSERT_EQ(r.status, 1) << r.err;

    const json report = ReadReport(work.path() + "run.json");
    EXPECT_EQ(report["program"], "vellumar-batch");
    EXPECT_EQ(report["exit_status"], 1);
    EXPECT_EQ(report["ended"], "completed");
    EXPECT_TRUE(report["shard"].is_null());
    EXPECT_GE(report["elapsed_seconds"].get<double>(), 0.0);
    ASSERT_EQ(report["directories"].size(), 3u);

    std::map<std::string, int> outcomes;
    int pages = 0;
    for (const json& d : report["directories"]) {
        const std::string dir = d["path"];
        SCOPED_TRACE(dir);
        // The pages listed are exactly the whole pages on disk.
        std::vector<std::string> listed = d["pages_created"];
        EXPECT_EQ(listed, PageFiles(dir));
        for (const std::string& page : listed) EXPECT_TRUE(IsWholePage(ReadFile(dir + page))) << page;
        pages += static_cast<int>(listed.size());
        EXPECT_EQ(d["missing"].get<bool>(), !IsDirectory(dir));
        for (const json& p : d["pictures"]) {
            const std::string name = p["name"];
            const std::string outcome = p["outcome"];
            SCOPED_TRACE(name);
            ++outcomes[outcome];
            if (outcome == "paged") {
                EXPECT_EQ(p["file_bytes"].get<int64_t>(), FileSizeOrMinusOne(dir + name));
                const std::string thumb = p["thumbnail"];
                EXPECT_EQ(p["thumbnail_bytes"].get<int64_t>(), FileSizeOrMinusOne(dir + thumb));
                EXPECT_TRUE(p["thumbnail_placed"].get<bool>());
                const std::string page = ReadFile(dir + p["page"].get<std::string>());
                EXPECT_NE(page.find("SRC=\"" + thumb + "\""), std::string::npos);
                EXPECT_LE(p["thumbnail_width"].get<int>(), 100);
                EXPECT_LE(p["thumbnail_height"].get<int>(), 75);
            } else if (outcome == "moved_to_broken") {
                EXPECT_FALSE(FileExists(dir + name));
                EXPECT_EQ(p["file_bytes"].get<int64_t>(), FileSizeOrMinusOne(dir + "broken/" + name));
            } else if (outcome == "left_in_place" || outcome == "not_a_picture") {
                EXPECT_TRUE(FileExists(dir + name));
            } else {
                EXPECT_EQ(outcome, "already_done");
                EXPECT_TRUE(FileExists(dir + name));
            }
        }
    }
    // What each picture of "a" became, as the report says it.
    std::map<std::string, json> byName;
    for (const json& p : report["directories"][0]["pictures"]) byName[p["name"]] = p;
    EXPECT_EQ(byName["p01.jpg"]["outcome"], "already_done");
    EXPECT_EQ(byName["wide.jpg"]["width"], 300);
    EXPECT_EQ(byName["wide.jpg"]["height"], 100);
    EXPECT_EQ(byName["wide.jpg"]["thumbnail_width"], 100);
    EXPECT_EQ(byName["wide.jpg"]["thumbnail_height"], 33);
    EXPECT_EQ(byName["bad.jpg"]["reason"], "unreadable");
    EXPECT_EQ(byName["readme.txt"]["outcome"], "not_a_picture");
    EXPECT_EQ(byName["taken.gif"]["outcome"], "left_in_place");
    EXPECT_EQ(byName["taken.gif"]["left_because"], "name_taken_in_broken");
    EXPECT_EQ(ReadFile(a + "broken/taken.gif"), "an earlier one");

    const json& totals = report["totals"];
    EXPECT_EQ(totals["directories"], 3);
    EXPECT_EQ(totals["directories_missing"], 1);
    EXPECT_EQ(totals["pages_created"], pages);
    EXPECT_EQ(totals["pictures_paged"], outcomes["paged"]);
    EXPECT_EQ(totals["pictures_paged"], 7);  // p02-p05, wide, b01, b02
    EXPECT_EQ(totals["pictures_already_done"], 1);
    EXPECT_EQ(totals["moved_to_broken"], 1);
    EXPECT_EQ(totals["left_in_place"], 1);
    EXPECT_EQ(totals["not_pictures"], 1);
}

// A directory at a picture's thumbnail name: the picture is left out, not
// moved and not paged; the report, the summary and the exit status tell it.
TEST_F(BatchTest, PictureWithADirectoryAtItsThumbnailNameIsLeftOut) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 2);
    ASSERT_EQ(::mkdir((dir + "p01_tn.jpg").c_str(), 0755), 0);
    const ChildOutcome r = Batch({"--report", "run.json", dir});
    ASSERT_EQ(r.status, 1) << r.err;
    const json report = ReadReport(work.path() + "run.json");
    const json& pictures = report["directories"][0]["pictures"];
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]["name"], "p01.jpg");
    EXPECT_EQ(pictures[0]["outcome"], "left_out");
    EXPECT_EQ(pictures[0]["in_the_way"], "p01_tn.jpg");
    EXPECT_EQ(pictures[0]["file_bytes"].get<int64_t>(), FileSizeOrMinusOne(dir + "p01.jpg"));
    EXPECT_EQ(pictures[1]["outcome"], "paged");
    EXPECT_EQ(report["totals"]["left_out"], 1);
    EXPECT_EQ(report["totals"]["pictures_paged"], 1);
    EXPECT_TRUE(IsDirectory(dir + "p01_tn.jpg"));
    EXPECT_EQ(ReadFile(dir + "page00001.html").find("p01"), std::string::npos);
    EXPECT_NE(r.err.find(", 1 left out"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  left out (not a file at its name): " + dir + "p01.jpg (" + dir + "p01_tn.jpg)"),
              std::string::npos)
        << r.err;
}

// A picture over the decoders' limits (and, for a user other than root, one
// that user may not read) is left where it is, reported with its reason, and
// the status says something was left; nothing goes to broken/.
TEST_F(BatchTest, PicturesNotReadAreLeftInPlaceWithTheirReason) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    std::vector<uint8_t> huge = MakeJpeg(16, 16);
    for (size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xEA;  // 60000 x 60000
            huge[i + 6] = huge[i + 8] = 0x60;
            break;
        }
    WriteFile(dir + "huge.jpg", huge);
    const bool root = ::geteuid() == 0;
    if (!root) {
        AddJpegs(dir, 1, "locked");
        ASSERT_EQ(::chmod((dir + "locked01.jpg").c_str(), 0), 0);
    }
    const ChildOutcome r = Batch({"--report", "run.json", dir});
    if (!root) ASSERT_EQ(::chmod((dir + "locked01.jpg").c_str(), 0644), 0);
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("  left in place: " + dir + "huge.jpg (too large)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", 0 moved to broken/, " + std::string(root ? "1" : "2") + " left in place"),
              std::string::npos)
        << r.err;
    const json report = ReadReport(work.path() + "run.json");
    std::map<std::string, json> byName;
    for (const json& p : report["directories"][0]["pictures"]) byName[p["name"]] = p;
    EXPECT_EQ(byName["huge.jpg"]["outcome"], "left_in_place");
    EXPECT_EQ(byName["huge.jpg"]["left_because"], "too_large");
    EXPECT_EQ(byName["p01.jpg"]["outcome"], "paged");
    EXPECT_TRUE(FileExists(dir + "huge.jpg"));
    EXPECT_FALSE(IsDirectory(dir + "broken"));
    if (!root) {
        EXPECT_EQ(byName["locked01.jpg"]["left_because"], "read_error");
        EXPECT_EQ(byName["locked01.jpg"]["read_error"], "Permission denied");
        EXPECT_NE(r.err.find("locked01.jpg (read error: Permission denied)"), std::string::npos) << r.err;
    }
}

// "-" puts the report on standard output, and nothing else goes there.
TEST_F(BatchTest, ReportOnStandardOutput) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 1);
    const ChildOutcome r = Batch({"--report", "-", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = json::parse(r.out);
    EXPECT_EQ(report["totals"]["pictures_paged"], 1);
    EXPECT_EQ(report["directories"][0]["pictures"][0]["name"], "p01.jpg");
}

// Three machines share a list of seven directories: their parts do not meet,
// and together they are the whole list.
TEST_F(BatchTest, ShardsSplitTheListIntoDisjointPartsThatMakeItWhole) {
    std::string list;
    std::vector<std::string> dirs;
    for (int i = 1; i <= 7; ++i) {
        const std::string d = NewDir("d" + std::to_string(i));
        AddJpegs(d, 1);
        dirs.push_back(d);
        list += d + "\r\n;a comment\r\n\r\n";
    }
    WriteFile(work.path() + "dirs.txt", list);
    std::multiset<std::string> ran;
    for (int k = 1; k <= 3; ++k) {
        const std::string shard = std::to_string(k) + "/3";
        SCOPED_TRACE(shard);
        const std::string reportFile = "shard" + std::to_string(k) + ".json";
        const ChildOutcome r = Batch({"--dir-list", "dirs.txt", "--shard", shard, "--report", reportFile});
        ASSERT_EQ(r.status, 0) << r.err;
        const json report = ReadReport(work.path() + reportFile);
        EXPECT_EQ(report["shard"], shard);
        std::vector<std::string> mine;
        for (const json& d : report["directories"]) mine.push_back(d["path"]);
        // Positions k, k+3, k+6 of the list.
        std::vector<std::string> expected;
        for (size_t i = static_cast<size_t>(k) - 1; i < dirs.size(); i += 3) expected.push_back(dirs[i]);
        EXPECT_EQ(mine, expected);
        ran.insert(mine.begin(), mine.end());
    }
    EXPECT_EQ(ran, std::multiset<std::string>(dirs.begin(), dirs.end()));
    for (const std::string& d : dirs)
        EXPECT_EQ(PageFiles(d), std::vector<std::string>{"page00001.html"}) << d;

    // A part beyond the list's end has nothing to do, and says so with status 0.
    for (int i = 1; i <= 7; ++i) AddJpegs(dirs[static_cast<size_t>(i) - 1], 1, "n");
    const ChildOutcome r = Batch({dirs[0], dirs[1], "--shard", "3/3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PageFiles(dirs[0]).size(), 1u);
}

// Any number of workers leaves the same files and the same report (its time
// aside) as the default.
TEST_F(BatchTest, JobsLeaveTheSameFilesAndReport) {
    std::map<std::string, std::string> first;
    json firstReport;
    for (const char* jobs : {"", "1", "2", "7"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        std::filesystem::remove_all(work.path() + "pics");
        const std::string dir = NewDir("pics");
        AddJpegs(dir, 9);
        WriteJpeg(dir + "wide.jpg", 300, 100);
        WriteFile(dir + "bad.jpg", std::string(2000, 'x'));
        std::vector<std::string> args{"--set",         "ThumbLine=2", "--set",
                                      "RowsPerPage=2", "--report",    "run.json"};
        if (*jobs != '\0') args.insert(args.end(), {"--jobs", jobs});
        args.push_back(dir);
        const ChildOutcome r = Batch(args);
        ASSERT_EQ(r.status, 1) << r.err;  // the broken picture was moved aside
        std::map<std::string, std::string> files;
        for (const std::string& f : ListFilesRecursive(dir)) files[f] = ReadFile(dir + f);
        json report = ReadReport(work.path() + "run.json");
        report.erase("elapsed_seconds");
        if (first.empty()) {
            first = files;
            firstReport = report;
            EXPECT_EQ(first.count("page00003.html"), 1u);
            continue;
        }
        EXPECT_TRUE(files == first);
        EXPECT_EQ(report, firstReport);
    }
}

// The threads of a running process, from /proc; 0 once it is gone.
int ThreadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return 0;
}

// The number reaches the run: the program's threads, watched while it runs,
// are its own two (the run's and the one that hands a signal to a running
// converter) and the workers asked for, and never more.
TEST_F(BatchTest, JobsSetTheThreadsOfTheRun) {
    const std::string dir = NewDir("pics");
    AddJpegs(dir, 40, "p", 1600, 1200);
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        std::filesystem::remove_all(dir + "broken");
        for (const std::string& f : ListFilesRecursive(dir))
            if (f.find(".jpg") == std::string::npos || f.find("_tn.") != std::string::npos)
                std::filesystem::remove(dir + f);
        ChildLaunch launch;
        launch.program = VELLUMAR_BATCH_PROGRAM;
        launch.args = {"--no-config", "--header",           header, "--footer", footer,
                       "--jobs",      std::to_string(jobs), dir};
        launch.cwd = work.path();
        Child child(launch);
        ASSERT_TRUE(child.Started());
        int most = 0;
        child.WaitUntil([&] {
            most = std::max(most, ThreadsOf(child.Pid()));
            return false;
        });
        const ChildOutcome r = child.Wait();
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(most, 2 + (jobs > 1 ? jobs : 0));
    }
}

}  // namespace
}  // namespace vellumar::test
