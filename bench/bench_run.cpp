// A whole run over a directory of photo-like 12-megapixel JPEGs with the
// default settings, against the bare full-size decodes of the same files
// (libjpeg, JDCT_IFAST, read from the file into memory first, rows in bands
// of 16) measured in the
// same program. Prints pictures per minute and the ratio run / decodes.
//
//   bench_run [pictures] [repetitions]     (or VELLUMAR_BENCH_PICTURES)
//
// The pictures are generated once into /tmp/vellumar-bench-run-<n>/ and
// reused; thumbnails and pages are removed before every repetition.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "base/file_io.h"
#include "base/file_system.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/plain_jpeg.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using vellumar::test::WriteFile;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

class QuietWindow : public vellumar::RunWindow {
  public:
    void ShowSettingsText(const vellumar::TGallerySettings&) override {}
    void LockInputs() override {}
    void UnlockInputs() override {}
    void CloseMainWindow() override {}
};

std::string PictureName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "photo%03d.jpg", i);
    return buf;
}

// Generates the pictures that are missing; written under a work name first so
// that an interrupted generation leaves no half picture behind.
void EnsurePictures(const std::string& dir, int count) {
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        const std::string path = dir + PictureName(i);
        if (vellumar::FileSizeOrMinusOne(path) > 0) continue;
        std::fprintf(stderr, "generating %s\n", path.c_str());
        vellumar::test::WriteJpeg(path + ".part", kWidth, kHeight, {.quality = 90});
        fs::rename(path + ".part", path);
    }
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

}  // namespace

int main(int argc, char** argv) {
    int count = 100;
    if (const char* env = std::getenv("VELLUMAR_BENCH_PICTURES")) count = std::atoi(env);
    if (argc > 1) count = std::atoi(argv[1]);
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_run [pictures] [repetitions]\n");
        return 2;
    }

    const std::string root =
        (fs::temp_directory_path() / ("vellumar-bench-run-" + std::to_string(count))).string();
    const std::string dir = root + "/pictures/";
    EnsurePictures(dir, count);
    WriteFile(root + "/head.html", std::string("<HTML><BODY><H1><page></H1><TABLE>\r\n"));
    WriteFile(root + "/foot.html", std::string("</TABLE></BODY></HTML>\r\n"));

    double bestRun = 1e300, bestDecode = 1e300, bestWhole = 1e300;
    size_t checksum = 0;
    std::vector<unsigned char> band;
    for (int rep = 0; rep < repetitions; ++rep) {
        // Decodes first, so that the files are in the page cache for both sides.
        const auto d0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) DecodeFile(dir + PictureName(i), band, checksum);
        bestDecode = std::min(bestDecode, Seconds(std::chrono::steady_clock::now() - d0));
        const auto w0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) DecodeFile(dir + PictureName(i), band, checksum, true);
        bestWhole = std::min(bestWhole, Seconds(std::chrono::steady_clock::now() - w0));

        CleanOutput(dir);
        vellumar::test::TestRun run;  // default settings
        run.settings.PicDir = dir;
        run.settings.HeadFile = root + "/head.html";
        run.settings.FootFile = root + "/foot.html";
        QuietWindow window;
        const auto r0 = std::chrono::steady_clock::now();
        vellumar::ConvertButtonClick(run.ctx, window);
        const double runSeconds = Seconds(std::chrono::steady_clock::now() - r0);
        if (run.state.PicturesDone != count || !run.boxes.shown.empty()) {
            std::fprintf(stderr, "the run did not handle every picture (%d of %d)\n", run.state.PicturesDone,
                         count);
            return 1;
        }
        bestRun = std::min(bestRun, runSeconds);
        std::printf("repetition %d: run %.3f s\n", rep + 1, runSeconds);
    }
    CleanOutput(dir);

    std::printf("pictures: %d of %dx%d, best of %d repetitions (checksum %zu)\n", count, kWidth, kHeight,
                repetitions, checksum);
    std::printf("%-28s %10s %14s\n", "", "seconds", "pictures/min");
    std::printf("%-28s %10.3f %14.1f\n", "whole run (ConvertButton)", bestRun, count / (bestRun / 60.0));
    std::printf("%-28s %10.3f %14.1f\n", "bare decodes (JDCT_IFAST)", bestDecode,
                count / (bestDecode / 60.0));
    std::printf("%-28s %10.3f %14.1f\n", "decodes into a fresh picture", bestWhole,
                count / (bestWhole / 60.0));
    std::printf("ratio run / decodes: %.3f (target <= 1.15); fresh-picture decodes / decodes: %.3f\n",
                bestRun / bestDecode, bestWhole / bestDecode);
    return 0;
}
