// MakeJpegThumb per scaling filter against a bare libjpeg-turbo decode of the
// same file (whole file in memory, full size, JDCT_IFAST, each band of rows
// into one reused 16-row buffer), on photo-like pictures of about 2, 12 and 24
// megapixels; and the peak memory of one MakeJpegThumb, measured in a child
// process. For comparison, the bare decode into a fresh buffer for the whole
// picture is printed too: what a thumbnail step that kept the picture would
// pay on top.
//
// Usage: bench_jpeg_thumb [repetitions]
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_thumb.h"
#include "tests/support/pictures.h"
#include "tests/support/plain_jpeg.h"
#include "tests/support/temp_dir.h"

namespace {

// Processor time of this process (user and system, page faults included):
// what other programs on a shared machine do to the wall clock stays out.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static time_point now() {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return time_point(duration(static_cast<rep>(t.tv_sec) * 1'000'000'000 + t.tv_nsec));
    }
};

// Read as MakeJpegThumb reads it: the same whole-file read.
vellumar::FileBytes ReadAll(const std::string& path) {
    vellumar::FileBytes file;
    vellumar::ReadWholeFile(path, PTRDIFF_MAX, file);
    return file;
}

// The yardstick: what a full-size decode costs and nothing else, into one
// reused band of 16 rows (with wholePicture, into a fresh buffer for the whole
// picture).
size_t BareDecode(const std::string& path, bool wholePicture = false) {
    const vellumar::FileBytes file = ReadAll(path);
    static std::vector<uint8_t> band;
    std::unique_ptr<uint8_t[]> whole;
    size_t rowBytes = 0;
    vellumar::test::PlainJpegDecode(file.data.get(), file.size, [&](size_t width, size_t height) {
        rowBytes = 3 * width;
        if (wholePicture) {
            whole.reset(new uint8_t[rowBytes * height]);
            return vellumar::test::PlainJpegRows{whole.get(), height};
        }
        band.resize(rowBytes * 16);
        return vellumar::test::PlainJpegRows{band.data(), 16};
    });
    const uint8_t* pixels = wholePicture ? whole.get() : band.data();
    return pixels[rowBytes / 2];  // keeps the decode from being optimised away
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The fastest run: the machine is shared, and interference only ever adds time.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// Peak resident growth of one MakeJpegThumb in bytes, in a fresh child so that
// nothing this process allocated before is reused; -1 when the kernel does not
// let the peak be reset.
long long PeakBytes(const std::string& picture, const std::string& thumb, int32_t quality) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        malloc_trim(0);
        long long result = -1;
        const long before = StatusKb("VmRSS:");
        const int fd = open("/proc/self/clear_refs", O_WRONLY);
        if (fd >= 0 && write(fd, "5", 1) == 1) {
            close(fd);
            vellumar::ThumbnailRequest request;
            request.scaleQuality = quality;
            if (const auto made = vellumar::MakeJpegThumb(picture, request))
                vellumar::WriteThumbnailFile(thumb, made->Jpeg);
            result = (StatusKb("VmHWM:") - before) * 1024;
        }
        if (write(fds[1], &result, sizeof result) != sizeof result) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long long result = -1;
    if (read(fds[0], &result, sizeof result) != sizeof result) result = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

// What one MakeJpegThumb of a baseline picture may hold at its peak: the file,
// and 4 MiB for the rows the filter still reads (under 2 MiB for a 24 MP
// picture into the default box), the thumbnail, the filter's work areas and
// libjpeg's own. Holding the whole decoded picture would add 3 bytes a pixel.
long long MemoryBudget(size_t fileSize) { return static_cast<long long>(fileSize) + 4 * 1024 * 1024; }

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    vellumar::test::TempDir dir;
    struct Picture {
        const char* label;
        int width, height;
    };
    const Picture pictures[] = {{"2 MP", 1632, 1224}, {"12 MP", 4000, 3000}, {"24 MP", 6000, 4000}};
    const char* names[] = {"AverageInteger", "AverageFloat", "GoodInteger", "GoodFloat", "BestFloat"};
    const double targets[] = {1.10, 1.10, 1.10, 1.10, 1.30};
    std::printf(
        "MakeJpegThumb against a bare full-size JDCT_IFAST decode, processor time, fastest of %d runs (ratio "
        "= thumb / decode)\n",
        repetitions);
    bool allMet = true;
    for (const Picture& p : pictures) {
        const std::string path = dir / (std::string("photo-") + std::to_string(p.width) + ".jpg");
        vellumar::test::WriteJpeg(path, p.width, p.height, {.quality = 90});
        const std::string thumbPath = dir / "temp$$$.jpg";
        const size_t fileSize = ReadAll(path).size;
        const double megapixels = p.width * static_cast<double>(p.height) / 1e6;

        std::vector<double> bare, bareWhole;
        std::vector<std::vector<double>> thumb(5);
        BareDecode(path);  // warm the page cache and the allocator
        for (int r = 0; r < repetitions; ++r) {
            Clock::time_point t = Clock::now();
            BareDecode(path);
            bare.push_back(Seconds(t));
            t = Clock::now();
            BareDecode(path, true);
            bareWhole.push_back(Seconds(t));
            for (int32_t q = 0; q < 5; ++q) {
                vellumar::ThumbnailRequest request;
                request.scaleQuality = q;
                t = Clock::now();
                if (const auto made = vellumar::MakeJpegThumb(path, request))
                    vellumar::WriteThumbnailFile(thumbPath, made->Jpeg);
                thumb[q].push_back(Seconds(t));
            }
        }
        const double bareTime = Fastest(bare);
        std::printf(
            "\n%s: %dx%d (%.1f MP), file %zu bytes; bare decode %.1f ms (into a fresh whole picture %.1f ms, "
            "ratio %.3f)\n",
            p.label, p.width, p.height, megapixels, fileSize, 1e3 * bareTime, 1e3 * Fastest(bareWhole),
            Fastest(bareWhole) / bareTime);
        const long long budget = MemoryBudget(fileSize);
        for (int32_t q = 0; q < 5; ++q) {
            const double ratio = Fastest(thumb[q]) / bareTime;
            const long long peak = PeakBytes(path, thumbPath, q);
            const bool timeMet = ratio <= targets[q];
            const bool memoryMet = peak >= 0 && peak <= budget;
            if (p.width == 4000) allMet = allMet && timeMet;
            allMet = allMet && memoryMet;
            std::printf(
                "  %-15s %7.1f ms  ratio %.3f (target %.2f%s)  peak %6.1f MiB of budget %6.1f MiB%s\n",
                names[q], 1e3 * Fastest(thumb[q]), ratio, targets[q],
                p.width == 4000 ? (timeMet ? ", met" : ", MISSED") : "", peak / 1048576.0, budget / 1048576.0,
                memoryMet ? "" : " (MISSED)");
        }
    }
    std::printf("\n%s\n", allMet ? "all targets met" : "some targets missed");

    // For information: a progressive source makes libjpeg keep every DCT
    // coefficient of the picture until the last scan (2 bytes per sample, 4
    // bytes per pixel at 4:2:0), which no row window can spare.
    const std::string progressive = dir / "photo-progressive.jpg";
    vellumar::test::WriteJpeg(progressive, 4000, 3000, {.quality = 90, .progressive = true});
    const size_t fileSize = ReadAll(progressive).size;
    std::printf(
        "progressive 12 MP source, GoodFloat: peak %.1f MiB (libjpeg's coefficients included) against "
        "%.1f MiB for a baseline budget, %.1f MiB for the whole picture\n",
        PeakBytes(progressive, dir / "temp$$$.jpg", 3) / 1048576.0, MemoryBudget(fileSize) / 1048576.0,
        (3.0 * 4000 * 3000 + static_cast<double>(fileSize)) / 1048576.0);
    return 0;
}
