// Decompression bombs: a small file whose picture is one very long row. Every
// worker holds a decode to its share of memory, worked out from the header
// before anything is allocated, so a run's peak stays under 48 MiB and a
// share for each worker, at one worker and at six; a picture needing more is
// left in place as too large.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imaging/memory_budget.h"
#include "tests/cli/batch_fixture.h"

namespace vellumar::test {
namespace {

void PutChunk(std::string& png, const char* type, const std::string& data) {
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(length >> shift));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    const uint32_t crc =
        static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size()));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(crc >> shift));
}

// An RGB PNG of width x 1 black pixels, well formed: a few hundred bytes per
// million pixels.
std::string OneRowPng(uint32_t width) {
    std::string ihdr;
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<char>(width >> shift));
    ihdr += std::string("\0\0\0\1\x08\x02\0\0\0", 9);
    const std::vector<uint8_t> raw(1 + size_t{3} * width, 0);
    uLongf packed = ::compressBound(raw.size());
    std::string idat(packed, '\0');
    EXPECT_EQ(::compress2(reinterpret_cast<Bytef*>(idat.data()), &packed, raw.data(), raw.size(), 9), Z_OK);
    idat.resize(packed);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", "");
    return png;
}

TEST_F(BatchTest, DecompressionBombsStayWithinEveryWorkersShare) {
    const std::string bomb = OneRowPng(uint32_t{1} << 25);  // 2^25 x 1: 96 MiB of pixels in 98 KB
    ASSERT_LT(bomb.size(), 200'000u);
    for (const int jobs : {1, 6}) {
        SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
        const std::string dir = NewDir("jobs" + std::to_string(jobs));
        for (int i = 1; i <= jobs; ++i) WriteFile(dir + "bomb" + std::to_string(i) + ".png", bomb);
        AddJpegs(dir, 2);
        ChildLaunch launch;
        launch.program = VELLUMAR_TEST_TOOLS_DIR "/peak_rss";
        launch.args = {
            VELLUMAR_BATCH_PROGRAM, "--no-config", "--header", header, "--footer", footer, "--jobs",
            std::to_string(jobs),   "--report",    "run.json", dir};
        launch.cwd = work.path();
        const ChildOutcome r = RunChild(launch);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1) << r.err;  // something left in place
        const long peakKiB = std::atol(r.out.c_str());
        const long budgetKiB = (48L << 10) + jobs * static_cast<long>(kWorkerDecodeBytes >> 10);
        EXPECT_GT(peakKiB, 0) << r.out;
        EXPECT_LT(peakKiB, budgetKiB) << "peak KiB";
        const nlohmann::json report = nlohmann::json::parse(ReadFile(work.path() + "run.json"));
        int tooLarge = 0, paged = 0;
        for (const nlohmann::json& p : report["directories"][0]["pictures"]) {
            if (p["outcome"] == "paged") ++paged;
            if (p.value("left_because", "") == "too_large") ++tooLarge;
        }
        EXPECT_EQ(tooLarge, jobs);
        EXPECT_EQ(paged, 2);
        EXPECT_TRUE(FileExists(dir + "bomb1.png"));
    }
}

}  // namespace
}  // namespace vellumar::test
