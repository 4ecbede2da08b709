// Indexing a directory of 100,000 files next to the least a program can do to
// learn the same: one readdir pass and one stat per entry. Both run in turns
// over the same warm directory; the medians and their ratio are printed.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gallery/picture_index.h"
#include "tests/support/fakes.h"

namespace {

constexpr int kFiles = 100'000;
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;

std::string MakeDirectory() {
    std::string templ = (std::filesystem::temp_directory_path() / "vellumar-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string dir = templ + "/";
    char name[64];
    for (int i = 0; i < kFiles; ++i) {
        std::snprintf(name, sizeof name, "%sPic%06d.jpg", dir.c_str(), (i * 7919) % kFiles);
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "jpeg", 4) != 4 || ::close(fd) != 0) {
            std::perror(name);
            std::exit(1);
        }
    }
    return dir;
}

// The baseline: every entry listed and stat'ed, nothing else.
int64_t BareListing(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return -1;
    int64_t total = 0;
    while (const dirent* e = ::readdir(d)) {
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
    }
    ::closedir(d);
    return total;
}

template <typename F>
double Seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const std::string dir = MakeDirectory();
    vellumar::test::TestRun run;  // debug mode off: no log file

    size_t listed = 0;
    int64_t bytes = 0;
    listed = vellumar::IndexPictures(run.ctx, dir).size();  // warm the caches
    bytes = BareListing(dir);

    std::vector<double> indexTimes, bareTimes;
    for (int round = 0; round < kRounds; ++round) {
        indexTimes.push_back(Seconds([&] { listed = vellumar::IndexPictures(run.ctx, dir).size(); }));
        bareTimes.push_back(Seconds([&] { bytes = BareListing(dir); }));
    }

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    if (listed != static_cast<size_t>(kFiles) || bytes != int64_t{4} * kFiles) {
        std::fprintf(stderr, "unexpected result: %zu pictures, %lld bytes\n", listed,
                     static_cast<long long>(bytes));
        return 1;
    }
    const double index = Median(indexTimes), bare = Median(bareTimes);
    std::printf("files: %d, rounds: %d (medians)\n", kFiles, kRounds);
    std::printf("IndexPictures:        %8.2f ms\n", index * 1e3);
    std::printf("readdir + stat loop:  %8.2f ms\n", bare * 1e3);
    std::printf("ratio IndexPictures / readdir+stat: %.2f (target <= 1.50)\n", index / bare);
    return 0;
}
