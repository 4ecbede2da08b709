// A whole run over a directory of photo-like 12-megapixel JPEGs with the
// default settings, with 1, 2, 4, 8 and all thumbnail workers, each against
// its yardstick measured at the same moment: the same files decoded full size
// (libjpeg, JDCT_IFAST, read from the file into memory first, rows in bands of
// 16) by as many plain decoders in parallel threads. Prints, per worker count,
// the ratio run / yardstick and the speed-up over one worker; then the memory
// peaks of a run with 1 and with all workers against their budget.
//
//   bench_run [pictures] [repetitions]     (or VELLUMAR_BENCH_PICTURES)
//
// Defaults: 60 pictures, 2 repetitions (a few minutes by hand; the pictures
// are generated once into /tmp/vellumar-bench-run-<n>/ and reused).
// Thumbnails and pages are removed before every run. Times are wall-clock,
// best of the repetitions; a run and its yardstick alternate, so that both
// meet the machine in the same state.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/run_driver.h"
#include "base/file_io.h"
#include "base/file_system.h"
#include "base/processors.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/plain_jpeg.h"
#include "tests/support/run_driving.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;
using vellumar::test::WriteFile;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kMiB = 1024.0 * 1024.0;

using vellumar::test::QuietWindow;

std::string PictureName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "photo%03d.jpg", i);
    return buf;
}

// Generates the pictures that are missing, on every processor; each is written
// under a work name first so that an interrupted generation leaves no half
// picture behind.
void EnsurePictures(const std::string& dir, int count) {
    fs::create_directories(dir);
    std::atomic<int> next{0};
    auto generate = [&] {
        for (int i = next++; i < count; i = next++) {
            const std::string path = dir + PictureName(i);
            if (vellumar::FileSizeOrMinusOne(path) > 0) continue;
            std::fprintf(stderr, "generating %s\n", path.c_str());
            vellumar::test::WriteJpeg(path + ".part", kWidth, kHeight, {.quality = 90});
            fs::rename(path + ".part", path);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < vellumar::UsableProcessorCount(); ++t) threads.emplace_back(generate);
    for (auto& t : threads) t.join();
}

// Everything a run leaves in the directory, so that the next run does it all again.
void CleanOutput(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find("_tn.") != std::string::npos || name.find(".html") != std::string::npos ||
            name.find("temp$$$") != std::string::npos)
            fs::remove(e.path());
    }
    fs::remove_all(dir + "broken");
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The bare decode: the whole file into memory as the program reads it, then
// full-size RGB rows, into one reused band of 16 rows or (wholePicture) into a
// fresh buffer for the whole picture, as a thumbnail step that keeps the
// picture needs.
void DecodeFile(const std::string& path, std::vector<unsigned char>& band, size_t& checksum,
                bool wholePicture = false) {
    vellumar::FileBytes file;
    if (vellumar::ReadWholeFile(path, PTRDIFF_MAX, file) != vellumar::FileRead::Read)
        throw std::runtime_error("cannot read " + path);
    std::unique_ptr<unsigned char[]> picture;
    size_t rowBytes = 0;
    vellumar::test::PlainJpegDecode(file.data.get(), file.size, [&](size_t width, size_t height) {
        rowBytes = 3 * width;
        if (wholePicture) {
            picture.reset(new unsigned char[rowBytes * height]);
            return vellumar::test::PlainJpegRows{picture.get(), height};
        }
        band.resize(rowBytes * 16);
        return vellumar::test::PlainJpegRows{band.data(), 16};
    });
    checksum += (wholePicture ? picture.get() : band.data())[rowBytes / 2];
}

// The yardstick: decoders plain decoders in parallel threads, each taking the
// next file not taken yet. Wall-clock seconds.
double Yardstick(const std::string& dir, int count, int decoders, size_t& checksum) {
    std::atomic<int> next{0};
    std::vector<size_t> sums(static_cast<size_t>(decoders), 0);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int d = 0; d < decoders; ++d) {
        threads.emplace_back([&, d] {
            std::vector<unsigned char> band;
            for (int i = next++; i < count; i = next++) DecodeFile(dir + PictureName(i), band, sums[d]);
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    for (size_t s : sums) checksum += s;
    return seconds;
}

// The system's load average over the last minute (other programs' work shows here).
double LoadAverage() {
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

struct Frame {
    std::string root, dir;
};

// One whole run (Begin pressed) over the directory with the given workers.
// Wall-clock seconds; exits the program when the run did not handle every picture.
double WholeRun(const Frame& frame, int count, int workers) {
    CleanOutput(frame.dir);
    vellumar::test::TestRun run;  // default settings
    run.settings.PicDir = frame.dir;
    run.settings.HeadFile = frame.root + "/head.html";
    run.settings.FootFile = frame.root + "/foot.html";
    run.state.Jobs = workers;
    QuietWindow window;
    const auto t0 = std::chrono::steady_clock::now();
    vellumar::ConvertButtonClick(run.ctx, window);
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    if (run.state.PicturesDone != count || !run.boxes.shown.empty()) {
        std::fprintf(stderr, "the run did not handle every picture (%d of %d)\n", run.state.PicturesDone,
                     count);
        std::exit(1);
    }
    return seconds;
}

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
    return -1;
}

// Resident bytes now, from /proc/self/statm.
long long ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    long long size = 0, resident = -1;
    in >> size >> resident;
    return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

constexpr const char* kPeakMode = "--memory-peak";

// In the process started for it: one whole run, then "<start> <peak>" in
// bytes on stdout. The kernel's peak (VmHWM) misses memory that worker
// threads' malloc arenas hand back with madvise, so a thread also samples the
// resident size every millisecond; the larger of the two counts.
int MeasurePeak(const Frame& frame, int count, int workers) {
    const long long start = ResidentBytes();
    std::atomic<bool> done{false};
    long long sampled = 0;
    std::thread sampler([&] {
        while (!done) {
            sampled = std::max(sampled, ResidentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    WholeRun(frame, count, workers);
    done = true;
    sampler.join();
    std::printf("%lld %lld\n", start, std::max(sampled, StatusKb("VmHWM:") * 1024LL));
    return 0;
}

struct Peak {
    long long start = -1;  // resident bytes when the run begins
    long long peak = -1;   // the most resident bytes during the run; -1: not measurable
};

// The peak resident size of a whole run, in a fresh process of this program
// (so that nothing this process allocated before is counted or reused).
Peak RunPeak(int count, int workers) {
    int fds[2];
    if (pipe(fds) != 0) return Peak{};
    std::string exe = "/proc/self/exe", mode = kPeakMode, pictures = std::to_string(count),
                jobs = std::to_string(workers);
    char* argv[] = {exe.data(), mode.data(), pictures.data(), jobs.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    Peak result;
    if (rc == 0) {
        std::string text;
        char buf[256];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
            std::sscanf(text.c_str(), "%lld %lld", &result.start, &result.peak) != 2)
            result = Peak{};
    }
    close(fds[0]);
    return result;
}

}  // namespace

Frame FrameFor(int count) {
    Frame frame;
    frame.root = (fs::temp_directory_path() / ("vellumar-bench-run-" + std::to_string(count))).string();
    frame.dir = frame.root + "/pictures/";
    return frame;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kPeakMode) == 0)
        return MeasurePeak(FrameFor(std::atoi(argv[2])), std::atoi(argv[2]), std::atoi(argv[3]));
    int count = 60;
    if (const char* env = std::getenv("VELLUMAR_BENCH_PICTURES")) count = std::atoi(env);
    if (argc > 1) count = std::atoi(argv[1]);
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_run [pictures] [repetitions]\n");
        return 2;
    }

    const Frame frame = FrameFor(count);
    EnsurePictures(frame.dir, count);
    WriteFile(frame.root + "/head.html", std::string("<HTML><BODY><H1><page></H1><TABLE>\r\n"));
    WriteFile(frame.root + "/foot.html", std::string("</TABLE></BODY></HTML>\r\n"));
    long long largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max<long long>(largest, vellumar::FileSizeOrMinusOne(frame.dir + PictureName(i)));

    // 1, 2, 4, 8 and all: the counts above the processors are left out, except
    // 2, so that a machine of one or two processors still shows two workers.
    const int cores = vellumar::UsableProcessorCount();
    std::vector<int> counts{1, 2};
    for (int w : {4, 8, cores})
        if (w <= cores && std::find(counts.begin(), counts.end(), w) == counts.end()) counts.push_back(w);
    std::sort(counts.begin(), counts.end());

    const double loadAtStart = LoadAverage();
    std::vector<double> run(counts.size(), 1e300), yard(counts.size(), 1e300);
    double fresh = 1e300;
    size_t checksum = 0;
    for (int rep = 0; rep < repetitions; ++rep) {
        for (size_t k = 0; k < counts.size(); ++k) {
            // The yardstick first, so that the files are in the page cache for both sides.
            yard[k] = std::min(yard[k], Yardstick(frame.dir, count, counts[k], checksum));
            const double seconds = WholeRun(frame, count, counts[k]);
            run[k] = std::min(run[k], seconds);
            std::printf("repetition %d, %d worker(s): run %.3f s\n", rep + 1, counts[k], seconds);
            std::fflush(stdout);
        }
        const auto w0 = std::chrono::steady_clock::now();
        std::vector<unsigned char> band;
        for (int i = 0; i < count; ++i) DecodeFile(frame.dir + PictureName(i), band, checksum, true);
        fresh = std::min(fresh, Seconds(std::chrono::steady_clock::now() - w0));
    }
    const Peak peakOne = RunPeak(count, 1);
    const Peak peakAll = RunPeak(count, cores);
    CleanOutput(frame.dir);

    std::printf(
        "\nmachine: %d processors this program may run on (sched_getaffinity), %u online; "
        "load average over the last minute %.1f at the start, %.1f at the end\n",
        cores, std::thread::hardware_concurrency(), loadAtStart, LoadAverage());
    std::printf(
        "pictures: %d of %dx%d (largest file %.1f MiB), default settings, best of %d repetitions "
        "(checksum %zu)\n",
        count, kWidth, kHeight, largest / kMiB, repetitions, checksum);
    std::printf("yardstick: as many plain libjpeg decoders (JDCT_IFAST, full size) in parallel threads\n\n");
    std::printf("%8s %10s %14s %13s %14s %10s %12s\n", "workers", "run s", "pictures/min", "yardstick s",
                "run/yardstick", "speed-up", "per worker");
    for (size_t k = 0; k < counts.size(); ++k) {
        const double speedup = run[0] / run[k];
        std::printf("%8d %10.3f %14.1f %13.3f %14.3f %10.2f %12.2f%s\n", counts[k], run[k],
                    count / (run[k] / 60.0), yard[k], run[k] / yard[k], speedup, speedup / counts[k],
                    counts[k] > cores ? "   (more workers than processors)" : "");
    }
    std::printf("\none decoder into a fresh whole picture: %.3f s (%.3f of the band decodes)\n", fresh,
                fresh / yard[0]);
    std::printf("targets: run/yardstick <= 1.15 up to %d workers; per worker >= 0.80 up to %d workers\n",
                cores, std::min(cores, 8));

    auto budget = [&](int workers) { return 48 * kMiB + 2.0 * workers * (largest + 4 * kMiB); };
    for (const auto& [workers, peak] : {std::pair{1, peakOne}, std::pair{cores, peakAll}}) {
        if (peak.peak < 0) {
            std::printf("memory peak, %d worker(s): not measured (the measuring process failed)\n", workers);
            continue;
        }
        std::printf(
            "memory peak, %d worker(s): %.1f MiB (a fresh process that starts the run at %.1f MiB); "
            "budget 48 MiB + 2 x %d x (largest file + 4 MiB) = %.1f MiB\n",
            workers, peak.peak / kMiB, peak.start / kMiB, workers, budget(workers) / kMiB);
    }
    return 0;
}
