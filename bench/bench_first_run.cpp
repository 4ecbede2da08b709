// A first run's cost per picture as the directory grows: whole runs (default
// settings, every processor) over directories of 5,000, 20,000 and 80,000
// small generated pictures (160 to 174 x 120 JPEGs), none of which has been
// run before. Prints the
// cost per picture of each and its ratio to the smallest directory's, in
// the same run of this program.
//
//   bench_first_run [pictures ...] [--repetitions N]
//
// Defaults: 5000 20000 80000, 2 repetitions (a few minutes). The pictures
// are eight small photo-like JPEGs, hard-linked under every name from a pool
// generated once into /tmp/vellumar-bench-first-run/; every run gets a fresh
// directory of links, all removed at the end. Times are wall-clock, best of the
// repetitions; the sizes alternate, so that each meets the machine in the
// same state.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run_driver.h"
#include "base/processors.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/run_driving.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using vellumar::test::QuietWindow;

double LoadAverage() {
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

std::string PictureName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "p%06d.jpg", i);
    return buf;
}

// The pool's pictures: one file takes at most 65,000 links on common file systems.
constexpr int kPoolPictures = 8;

// A fresh directory holding count links to the pool's pictures in turn.
void MakeDirectory(const std::string& pool, const std::string& dir, int count) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i)
        fs::create_hard_link(pool + std::to_string(i % kPoolPictures) + ".jpg", dir + PictureName(i));
}

// One whole first run over dir; wall-clock seconds. Exits when the run did
// not handle every picture.
double FirstRun(const std::string& root, const std::string& dir, int count) {
    vellumar::test::TestRun run;
    run.settings.PicDir = dir;
    run.settings.HeadFile = root + "head.html";
    run.settings.FootFile = root + "foot.html";
    QuietWindow window;
    const auto t0 = std::chrono::steady_clock::now();
    vellumar::ConvertButtonClick(run.ctx, window);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (run.state.PicturesDone != count || !run.boxes.shown.empty()) {
        std::fprintf(stderr, "the run did not handle every picture (%d of %d)\n", run.state.PicturesDone,
                     count);
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    int repetitions = 2;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
            repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (std::atoi(argv[i]) > 0) {
            counts.push_back(std::atoi(argv[i]));
        } else {
            std::fprintf(stderr, "usage: bench_first_run [pictures ...] [--repetitions N]\n");
            return 2;
        }
    }
    if (counts.empty()) counts = {5000, 20000, 80000};

    const std::string root = (fs::temp_directory_path() / "vellumar-bench-first-run").string() + "/";
    fs::create_directories(root);
    const std::string pool = root + "pool-";
    for (int i = 0; i < kPoolPictures; ++i)
        vellumar::test::WriteJpeg(pool + std::to_string(i) + ".jpg", 160 + 2 * i, 120, {.quality = 85});
    vellumar::test::WriteFile(root + "head.html", std::string("<HTML><BODY><H1><page></H1><TABLE>\r\n"));
    vellumar::test::WriteFile(root + "foot.html", std::string("</TABLE></BODY></HTML>\r\n"));

    const double loadAtStart = LoadAverage();
    std::vector<double> best(counts.size(), 1e300);
    // Every run gets a directory of its own, and all are removed at the end:
    // removing tens of thousands of files just before a run slows the file
    // system's next allocations for a while, which would be measured too.
    std::vector<std::string> made;
    for (int rep = 0; rep < repetitions; ++rep) {
        for (size_t k = 0; k < counts.size(); ++k) {
            const std::string dir =
                root + "run-" + std::to_string(counts[k]) + "-" + std::to_string(rep) + "/";
            MakeDirectory(pool, dir, counts[k]);
            made.push_back(dir);
            ::sync();
            const double seconds = FirstRun(root, dir, counts[k]);
            best[k] = std::min(best[k], seconds);
            std::printf("repetition %d, %d pictures: %.3f s\n", rep + 1, counts[k], seconds);
            std::fflush(stdout);
        }
    }
    for (const std::string& dir : made) fs::remove_all(dir);
    std::printf(
        "\nmachine: %d processors this program may run on, %u online; load average over the last minute "
        "%.1f at the start, %.1f at the end\n",
        vellumar::UsableProcessorCount(), std::thread::hardware_concurrency(), loadAtStart, LoadAverage());
    std::printf("pictures: 160-174x120 JPEGs, default settings, all workers, best of %d repetitions\n\n",
                repetitions);
    std::printf("%10s %10s %16s %14s\n", "pictures", "run s", "us per picture", "to the first");
    for (size_t k = 0; k < counts.size(); ++k) {
        const double per = best[k] / counts[k] * 1e6;
        const double first = best[0] / counts[0] * 1e6;
        std::printf("%10d %10.3f %16.1f %14.2f\n", counts[k], best[k], per, per / first);
    }
    std::printf("target: the cost per picture of the largest directory at most 1.2 x the smallest's\n");
    return 0;
}
