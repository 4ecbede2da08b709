#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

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
        EXPECT_EQ(ExternalCommand(c.dir, o), c.expected) << c.what;
    }
}

struct Invocation {
    Args args;
    std::vector<std::string> fds;
    std::map<std::string, std::string> facts;  // stdin, stdout, stderr, source, shape
};

std::vector<Invocation> ReadRecord(const std::string& path) {
    std::vector<Invocation> out;
    if (!test::FileExists(path)) return out;
    const std::string text = test::ReadFile(path);
    Invocation cur;
    size_t i = 0;
    while (i < text.size()) {
        const size_t nl = text.find('\n', i);
        const std::string line = text.substr(i, nl - i);
        i = nl == std::string::npos ? text.size() : nl + 1;
        if (line == "end") {
            out.push_back(cur);
            cur = {};
            continue;
        }
        const size_t tab = line.find('\t');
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
    const ssize_t n = ::readlink("/proc/self/fd/1", buf, sizeof buf - 1);
    return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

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

class ExternalEncoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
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
    test::TempDir logs;
    std::string record = logs / "record.txt";
    ConverterOptions options;
    std::string oldPath_;
};

TEST_F(ExternalEncoderTest, ConvertsUnderTheWorkNamesAndPutsThePictureBack) {
    const std::string name = "my \"holiday\" scan 1.bmp";
    test::WriteFile(pics / name, std::string("BMPDATA"));
    // A descriptor this process leaves open to children must not reach the converter.
    const int leaky = ::open((pics / name).c_str(), O_RDONLY);
    ASSERT_GE(leaky, 0);
    MakeExternalThumb(pics.path(), name, options);
    ::close(leaky);

    EXPECT_EQ(test::ReadFile(pics / name), "BMPDATA");
    EXPECT_EQ(test::ListFilesRecursive(pics.path()), (std::set<std::string>{name, "temp$$$.jpg"}));
    EXPECT_TRUE(JpegOfSize(pics / "temp$$$.jpg", 100, 75));

    const std::vector<Invocation> runs = ReadRecord(record);
    ASSERT_EQ(runs.size(), 1u);
    const Invocation& run = runs[0];
    Args expected = ExternalCommand(pics.path(), options);
    expected.erase(expected.begin());
    EXPECT_EQ(run.args, expected);
    for (const std::string& a : run.args) EXPECT_EQ(a.find("holiday"), std::string::npos) << a;
    EXPECT_EQ(run.facts.at("shape"), "ok");
    EXPECT_EQ(run.facts.at("source"), "7");  // the picture was there under its work name
    EXPECT_EQ(run.facts.at("stdin"), "/dev/null");
    EXPECT_EQ(run.facts.at("stdout"), "/dev/null");
    EXPECT_EQ(run.facts.at("stderr"), "/dev/null");
    EXPECT_TRUE(run.fds.empty()) << "inherited descriptor " << run.fds[0];
}

TEST_F(ExternalEncoderTest, VisibleConverterWritesWhereTheToolDoes) {
    test::WriteFile(pics / "scan.bmp", std::string("x"));
    options.visible = true;
    options.progressive = true;
    MakeExternalThumb(pics.path(), "scan.bmp", options);
    const std::vector<Invocation> runs = ReadRecord(record);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].facts.at("shape"), "ok");
    EXPECT_EQ(runs[0].args.size(), 10u);
    EXPECT_EQ(runs[0].facts.at("stdout"), OwnStdout());
    EXPECT_EQ(runs[0].facts.at("stdin"), "/dev/null");
    EXPECT_TRUE(JpegOfSize(pics / "temp$$$.jpg", 100, 75));
}

TEST_F(ExternalEncoderTest, NoThumbnailWhenTheConverterIsMissingOrWritesNothing) {
    test::TempDir empty;
    struct Case {
        const char* what;
        std::string path;
        const char* mode;
    };
    const Case cases[] = {{"no converter on PATH", empty.path(), nullptr},
                          {"writes nothing", tools.path(), "none"}};
    for (const Case& c : cases) {
        UsePath(c.path);
        if (c.mode) ::setenv("FAKE_ALCH_MODE", c.mode, 1);
        test::WriteFile(pics / "scan.tif", std::string("TIFF"));
        MakeExternalThumb(pics.path(), "scan.tif", options);
        EXPECT_EQ(test::ListFilesRecursive(pics.path()), std::set<std::string>{"scan.tif"}) << c.what;
        EXPECT_EQ(test::ReadFile(pics / "scan.tif"), "TIFF");
    }
    UsePath(empty.path());
    EXPECT_EQ(RunAndWait(ExternalCommand(pics.path(), options), false), -1);
    EXPECT_EQ(RunAndWait({}, false), -1);
}

TEST_F(ExternalEncoderTest, RunAndWaitWaitsForTheEndAndIgnoresTheExitCode) {
    // The stand-in writes its thumbnail just before it ends.
    test::WriteFile(pics / "temp$$$$", std::string("x"));
    EXPECT_EQ(RunAndWait(ExternalCommand(pics.path(), options), false), 0);
    EXPECT_TRUE(JpegOfSize(pics / "temp$$$.jpg", 100, 75));
    EXPECT_EQ(RunAndWait({"alch.exe", "bad"}, false), 0);  // exits with 2
    EXPECT_EQ(ReadRecord(record).back().facts.at("shape"), "bad");
}

TEST_F(ExternalEncoderTest, FailedMovesRaiseInputOutputErrors) {
    // The work name is taken: nothing is replaced and the converter is not started.
    test::WriteFile(pics / "scan.bmp", std::string("picture"));
    test::WriteFile(pics / "temp$$$$", std::string("older"));
    EXPECT_THROW(MakeExternalThumb(pics.path(), "scan.bmp", options), InOutError);
    EXPECT_EQ(test::ReadFile(pics / "scan.bmp"), "picture");
    EXPECT_EQ(test::ReadFile(pics / "temp$$$$"), "older");
    EXPECT_TRUE(ReadRecord(record).empty());

    // The picture's name is taken while the converter runs: the picture stays as temp$$$$.
    test::TempDir other;
    test::WriteFile(other / "scan.bmp", std::string("picture"));
    ::setenv("FAKE_ALCH_OCCUPY", (other / "scan.bmp").c_str(), 1);
    EXPECT_THROW(MakeExternalThumb(other.path(), "scan.bmp", options), InOutError);
    EXPECT_EQ(test::ReadFile(other / "temp$$$$"), "picture");
    EXPECT_EQ(test::ReadFile(other / "scan.bmp"), "taken");
}

}  // namespace
}  // namespace vellumar
