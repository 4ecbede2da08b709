// The example converter (scripts/converters/alch-imagemagick) run as the
// program's external converter: a picture only it reads gets a thumbnail in
// the box, progressive when asked, and one it cannot read counts as broken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

// A 24-bit BMP of width x height, a colour ramp: a format the program leaves to the converter.
std::string MakeBmp(int width, int height) {
    const int row = (width * 3 + 3) / 4 * 4;
    const int size = 54 + row * height;
    std::string b(static_cast<size_t>(size), '\0');
    auto put = [&b](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, row * height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = 54 + static_cast<size_t>(y * row + x * 3);
            b[at] = static_cast<char>(x * 255 / width);
            b[at + 1] = static_cast<char>(y * 255 / height);
            b[at + 2] = static_cast<char>(128);
        }
    return b;
}

// The frame marker (0xC0 baseline, 0xC2 progressive) and size of a JPEG; marker 0 when there is none.
struct JpegFrame {
    int marker = 0, width = 0, height = 0;
};
JpegFrame FrameOf(const std::string& j) {
    for (size_t i = 2; i + 9 < j.size();) {
        if (static_cast<unsigned char>(j[i]) != 0xFF) return {};
        const int m = static_cast<unsigned char>(j[i + 1]);
        const size_t length =
            static_cast<unsigned char>(j[i + 2]) << 8 | static_cast<unsigned char>(j[i + 3]);
        if (m == 0xC0 || m == 0xC2) {
            auto at = [&j](size_t k) {
                return static_cast<unsigned char>(j[k]) << 8 | static_cast<unsigned char>(j[k + 1]);
            };
            return {m, at(i + 7), at(i + 5)};
        }
        i += 2 + length;
    }
    return {};
}

TEST_F(BatchTest, TheExampleConverterMakesThumbnailsOfWhatOnlyItReads) {
    if (std::system("command -v convert >/dev/null 2>&1 || command -v magick >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps.sh installs it)";
    const std::string tools = NewDir("tools");
    const std::string script = std::string(VELLUMAR_DOCS_DIR) + "/../scripts/converters/alch-imagemagick";
    ASSERT_EQ(::symlink(script.c_str(), (tools + "alch.exe").c_str()), 0);
    const char* path = std::getenv("PATH");
    struct Case {
        const char* what;
        std::vector<std::string> sets;
        std::string bytes;
        const char* outcome;
        int marker;  // of the thumbnail, 0 for none
    };
    const Case cases[] = {
        {"baseline", {}, MakeBmp(320, 200), "paged", 0xC0},
        {"progressive", {"--set", "PJPEG=on"}, MakeBmp(120, 300), "paged", 0xC2},
        {"unreadable", {}, "BM" + std::string(300, 'x'), "moved_to_broken", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = NewDir(c.what);
        WriteFile(dir + "scan.bmp", c.bytes);
        ChildLaunch launch;
        launch.set = {"PATH=" + tools + ":" + (path != nullptr ? path : "")};
        std::vector<std::string> args = {"--set", "ExtEnabled=on", "--report", "-", "-q"};
        args.insert(args.end(), c.sets.begin(), c.sets.end());
        args.push_back(dir);
        const ChildOutcome r = Batch(args, true, launch);
        const nlohmann::json picture = nlohmann::json::parse(r.out)["directories"][0]["pictures"][0];
        EXPECT_EQ(picture["outcome"], c.outcome) << r.out;
        if (c.marker == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_FALSE(FileExists(dir + "scan_tn.jpg"));
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        const JpegFrame frame = FrameOf(ReadFile(dir + "scan_tn.jpg"));
        EXPECT_EQ(frame.marker, c.marker);
        // Fitted into the 100x75 box, the picture's shape kept.
        EXPECT_TRUE(frame.width == 100 || frame.height == 75) << frame.width << "x" << frame.height;
        EXPECT_LE(frame.width, 100);
        EXPECT_LE(frame.height, 75);
    }
}

}  // namespace
}  // namespace vellumar::test
