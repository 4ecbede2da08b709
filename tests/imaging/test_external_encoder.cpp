/*
 * Checks how a picture is turned into a thumbnail by an external program: the argument vector, the
 * files left behind, the process's descriptors and the way it ends. The program is a fake one,
 * found through PATH under the name alch.exe; FAKE_ALCH_* environment variables steer it, and it
 * writes what it saw to a record file. The fixture prepares that environment, a test calls
 * MakeExternalThumb or one of the run functions, and ReadRecord turns the record into Invocations
 * to compare. PATH and these variables belong to the whole process, so TearDown has to put them
 * back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "imaging/external_encoder.h"
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "base/errors.h"
#include "imaging/thumbnail_request.h"
#include "tests/support/temp_dir.h"

namespace vellumar {
namespace {

using Args = std::vector<std::string>;

TEST(ExternalCommand, ArgumentVectors) {
    struct Case {
        const char* what;
        std::string dir;
        bool pjpeg;
        std::string letter, jeQuality, width, height;
        Args expected;
    };
    // The progressive flag turns the single argument -jh32 into the two arguments -j32 and 4, so
    // the vector grows from 10 to 11 elements. The directory is joined to the work names without a
    // separator and so has to end in a slash.
    const Case cases[] = {
        {"defaults",
         "/pics/",
         false,
         "c",
         "32",
         "100",
         "75",
         {"alch.exe", "-o", "--W", "--W", "-jh32", "-+", "-Xc100", "-Yc75", "/pics/temp$$$$",
          "/pics/temp$$$"}},
        {"progressive",
         "/pics/",
         true,
         "c",
         "32",
         "100",
         "75",
         {"alch.exe", "-o", "--W", "--W", "-j32", "4", "-+", "-Xc100", "-Yc75", "/pics/temp$$$$",
          "/pics/temp$$$"}},
        {"other values",
         "/a/",
         false,
         "a",
         "90",
         "120",
         "64",
         {"alch.exe", "-o", "--W", "--W", "-jh90", "-+", "-Xa120", "-Ya64", "/a/temp$$$$", "/a/temp$$$"}},
        {"last letter",
         "/a/",
         true,
         "d",
         "5",
         "32",
         "32",
         {"alch.exe", "-o", "--W", "--W", "-j5", "4", "-+", "-Xd32", "-Yd32", "/a/temp$$$$", "/a/temp$$$"}},
        {"no letter selected",
         "/a/",
         false,
         "",
         "32",
         "100",
         "75",
         {"alch.exe", "-o", "--W", "--W", "-jh32", "-+", "-X100", "-Y75", "/a/temp$$$$", "/a/temp$$$"}},
        {"blanks and quotes in the directory",
         "/my \"best\" pics/",
         false,
         "c",
         "32",
         "100",
         "75",
         {"alch.exe", "-o", "--W", "--W", "-jh32", "-+", "-Xc100", "-Yc75", "/my \"best\" pics/temp$$$$",
          "/my \"best\" pics/temp$$$"}},
    };
    for (const Case& c : cases) {
        ConverterOptions o;
        o.progressive = c.pjpeg;
        o.scalingLetter = c.letter;
        o.quality = c.jeQuality;
        o.boxWidth = c.width;
        o.boxHeight = c.height;
        // Whole vectors are compared, so order counts as well. Blanks and quotes stay unescaped,
        // because one element is one argument and no shell splits it.
        EXPECT_EQ(ExternalCommand(c.dir, o), c.expected) << c.what;
    }
}

// One run of the converter as its record tells it; args leaves out the program name.
struct Invocation {
    Args args;
    std::vector<std::string> fds;
    std::map<std::string, std::string> facts;  // stdin, stdout, stderr, source, shape
};

// Parses lines of the form key, tab, value; a line "end" closes a run, and a run without it is
// dropped. A missing file gives an empty list, which is how a test sees that the converter never
// ran.
std::vector<Invocation> ReadRecord(const std::string& path) {
    std::vector<Invocation> out;
    if (!test::FileExists(path)) return out;
    const std::string text = test::ReadFile(path);
    Invocation cur;
    size_t i = 0;
    while (i < text.size()) {
        const size_t nl = text.find('\n', i);
        // On a last line without a newline nl is npos, and substr cuts the huge count down to what
        // is left.
        const std::string line = text.substr(i, nl - i);
        i = nl == std::string::npos ? text.size() : nl + 1;
        if (line == "end") {
            out.push_back(cur);
            cur = {};
            continue;
        }
        const size_t tab = line.find('\t');
        // Without a tab, npos + 1 wraps to 0, so key and value both become the whole line.
        const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key == "arg")
            cur.args.push_back(value);
        else if (key == "fd")
            cur.fds.push_back(value);
        else
            cur.facts[key] = value;
    }
    return out;
}

std::string OwnStdout() {
    char buf[4096];
    // readlink does not terminate the string, so its length comes from n.
    const ssize_t n = ::readlink("/proc/self/fd/1", buf, sizeof buf - 1);
    return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

// Only the header is read, which is enough for the size; the pixels are not decoded. The bytes
// must outlive the decompressor, since jpeg_mem_src reads them in place.
bool JpegOfSize(const std::string& path, int w, int h) {
    const std::string bytes = test::ReadFile(path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const bool ok = bytes.size() > 2 && jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK &&
                    static_cast<int>(cinfo.image_width) == w && static_cast<int>(cinfo.image_height) == h;
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool ProcessIsZombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The line reads "pid (name) state ...". The name may itself hold blanks and parentheses, so
    // the last ')' is sought; the state letter stands two characters after it. A process without a
    // stat file gives an empty text and counts as ended.
    const size_t close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

class ExternalEncoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        // The link gives the fake program the name that ExternalCommand puts first in its vector.
        ASSERT_EQ(::symlink(VELLUMAR_TEST_TOOLS_DIR "/fake_alch", (tools / "alch.exe").c_str()), 0);
        UsePath(tools.path());
        ::setenv("FAKE_ALCH_RECORD", record.c_str(), 1);
        ::unsetenv("FAKE_ALCH_MODE");
        ::unsetenv("FAKE_ALCH_OCCUPY");
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        ::unsetenv("FAKE_ALCH_RECORD");
        ::unsetenv("FAKE_ALCH_MODE");
        ::unsetenv("FAKE_ALCH_OCCUPY");
    }
    // The converter's directory first, then what the tests started with.
    void UsePath(const std::string& first) { ::setenv("PATH", (first + ":" + oldPath_).c_str(), 1); }

    test::TempDir tools;
    test::TempDir pics;
    test::TempDir work;
    test::TempDir logs;
    // Built from logs, so it must be declared after it. It lies outside pics and work, whose
    // listings the tests compare exactly.
    std::string record = logs / "record.txt";
    ConverterOptions options;
    std::string oldPath_;
};

TEST_F(ExternalEncoderTest, ConvertsACopyUnderTheWorkNamesAndLeavesThePictureAlone) {
    const std::string name = "my \"holiday\" scan 1.bmp";
    test::WriteFile(pics / name, std::string("BMPDATA"));
    // A descriptor this process leaves open to children must not reach the converter.
    const int leaky = ::open((pics / name).c_str(), O_RDONLY);
    ASSERT_GE(leaky, 0);
    EXPECT_EQ(MakeExternalThumb(work.path(), pics / name, options), ConverterResult::Done);
    ::close(leaky);

    EXPECT_EQ(test::ReadFile(pics / name), "BMPDATA");
    EXPECT_EQ(test::ListFilesRecursive(pics.path()), std::set<std::string>{name});
    // The copy is gone; the thumbnail is left for the caller.
    EXPECT_EQ(test::ListFilesRecursive(work.path()), std::set<std::string>{"temp$$$.jpg"});
    EXPECT_TRUE(JpegOfSize(work / "temp$$$.jpg", 100, 75));

    const std::vector<Invocation> runs = ReadRecord(record);
    ASSERT_EQ(runs.size(), 1u);
    const Invocation& run = runs[0];
    // The vector starts with the program name, which the record does not hold.
    Args expected = ExternalCommand(work.path(), options);
    expected.erase(expected.begin());
    EXPECT_EQ(run.args, expected);
    for (const std::string& a : run.args) EXPECT_EQ(a.find("holiday"), std::string::npos) << a;
    EXPECT_EQ(run.facts.at("shape"), "ok");
    // "BMPDATA" is seven bytes long.
    EXPECT_EQ(run.facts.at("source"), "7");  // the copy was there under its work name
    EXPECT_EQ(run.facts.at("stdin"), "/dev/null");
    EXPECT_EQ(run.facts.at("stdout"), "/dev/null");
    EXPECT_EQ(run.facts.at("stderr"), "/dev/null");
    // The message is evaluated only on failure, so fds[0] is not touched while the list is empty.
    EXPECT_TRUE(run.fds.empty()) << "inherited descriptor " << run.fds[0];
}

TEST_F(ExternalEncoderTest, VisibleConverterWritesWhereTheToolDoes) {
    test::WriteFile(pics / "scan.bmp", std::string("x"));
    options.visible = true;
    options.progressive = true;
    EXPECT_EQ(MakeExternalThumb(work.path(), pics / "scan.bmp", options), ConverterResult::Done);
    const std::vector<Invocation> runs = ReadRecord(record);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].facts.at("shape"), "ok");
    // The progressive vector has 11 elements, less the program name.
    EXPECT_EQ(runs[0].args.size(), 10u);
    // Only the output follows the visible flag; stdin stays /dev/null.
    EXPECT_EQ(runs[0].facts.at("stdout"), OwnStdout());
    EXPECT_EQ(runs[0].facts.at("stdin"), "/dev/null");
    EXPECT_TRUE(JpegOfSize(work / "temp$$$.jpg", 100, 75));
}

// What each kind of converter leaves, and what becomes of the picture: it is
// never moved or changed, and only a decodable JPEG of a converter that ended
// well is left as the thumbnail.
TEST_F(ExternalEncoderTest, EveryOutcomeLeavesThePictureAsItWas) {
    test::TempDir empty;
    struct Case {
        const char* what;
        std::string path;
        const char* mode;
        ConverterResult expected;
        bool thumbnailLeft;
    };
    // Output of a converter that exits with an error is removed, while garbage from one that ended
    // well stays and is reported as NoJpeg. "scribble" spoils just the copy, since the picture's
    // own path is never handed over.
    const Case cases[] = {
        {"no converter on PATH", empty.path(), "jpeg", ConverterResult::NotStarted, false},
        {"writes nothing, exits 1", tools.path(), "none", ConverterResult::Failed, false},
        {"writes a thumbnail, exits 3", tools.path(), "failing", ConverterResult::Failed, false},
        {"writes garbage", tools.path(), "garbage", ConverterResult::NoJpeg, true},
        {"writes into its input", tools.path(), "scribble", ConverterResult::Done, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // UsePath builds on oldPath_, so the directories of earlier cases do not pile up.
        UsePath(c.path);
        ::setenv("FAKE_ALCH_MODE", c.mode, 1);
        test::WriteFile(pics / "scan.tif", std::string("TIFF"));
        EXPECT_EQ(MakeExternalThumb(work.path(), pics / "scan.tif", options), c.expected);
        EXPECT_EQ(test::ListFilesRecursive(pics.path()), std::set<std::string>{"scan.tif"});
        EXPECT_EQ(test::ReadFile(pics / "scan.tif"), "TIFF");
        EXPECT_EQ(test::ListFilesRecursive(work.path()),
                  c.thumbnailLeft ? std::set<std::string>{"temp$$$.jpg"} : std::set<std::string>{});
        ::unlink((work / "temp$$$.jpg").c_str());
    }
    UsePath(empty.path());
    EXPECT_EQ(RunAndWait(ExternalCommand(pics.path(), options), false), -1);
    // An empty vector counts as a program that could not be started.
    EXPECT_EQ(RunAndWait({}, false), -1);
}

TEST_F(ExternalEncoderTest, RunAndWaitWaitsForTheEndAndIgnoresTheExitCode) {
    // The stand-in writes its thumbnail just before it ends.
    test::WriteFile(pics / "temp$$$$", std::string("x"));
    EXPECT_EQ(RunAndWait(ExternalCommand(pics.path(), options), false), 0);
    EXPECT_TRUE(JpegOfSize(pics / "temp$$$.jpg", 100, 75));
    EXPECT_EQ(RunAndWait({"alch.exe", "bad"}, false), 0);  // exits with 2
    EXPECT_EQ(ReadRecord(record).back().facts.at("shape"), "bad");
    // RunWithTimeLimit keeps apart what RunAndWait folds into 0: started, timed out, and the exit
    // status.
    const ProgramRun bad = RunWithTimeLimit({"alch.exe", "bad"}, false, 5);
    EXPECT_TRUE(bad.started);
    EXPECT_FALSE(bad.timedOut);
    EXPECT_EQ(bad.exitStatus, 2);
}

// A converter that never ends is killed at the time limit, with the child it
// started; the picture is left as it was.
TEST_F(ExternalEncoderTest, AHangingConverterIsKilledWithItsProcessGroup) {
    ::setenv("FAKE_ALCH_MODE", "hang", 1);
    const std::string pids = logs / "pids.txt";
    ::setenv("FAKE_ALCH_PIDS", pids.c_str(), 1);
    test::WriteFile(pics / "scan.tif", std::string("TIFF"));
    options.timeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MakeExternalThumb(work.path(), pics / "scan.tif", options), ConverterResult::TimedOut);
    const auto took = std::chrono::steady_clock::now() - start;
    ::unsetenv("FAKE_ALCH_PIDS");
    // The lower bound, a little under the limit of one second, shows that the converter was given
    // its time; the upper one shows that it was not waited for without end.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_EQ(test::ReadFile(pics / "scan.tif"), "TIFF");
    EXPECT_TRUE(test::ListFilesRecursive(work.path()).empty());
    std::istringstream lines(test::ReadFile(pids));
    int count = 0;
    for (pid_t pid; lines >> pid; ++count) {
        // The child was re-parented to init (or a subreaper) and reaped there: give it a moment.
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            // Signal 0 only asks whether the process exists. A zombie still does, hence the second
            // test.
            gone = ::kill(pid, 0) != 0 || ProcessIsZombie(pid);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "process " << pid << " still runs";
    }
    // The converter and its child. Without this count an empty pid file would pass the loop
    // unchecked.
    EXPECT_EQ(count, 2);
}

TEST_F(ExternalEncoderTest, ACopyThatCannotBeMadeRaisesAnInputOutputError) {
    EXPECT_THROW(MakeExternalThumb(work.path(), pics / "missing.bmp", options), InOutError);
    // Here the work directory is missing as well as the picture.
    EXPECT_THROW(MakeExternalThumb(pics / "no-such-dir/", pics / "missing.bmp", options), InOutError);
    // The copy comes before the start, so a failed copy means that no converter ran.
    EXPECT_TRUE(ReadRecord(record).empty());
}

}  // namespace
}  // namespace vellumar
