// A video's poster (MakeVideoThumb: open, seek to a tenth, decode the key
// frame, turn, scale, encode the thumbnail) against FFmpeg's own seek and
// single-frame decode of the same place ("ffmpeg -ss T -i FILE -frames:v 1
// -f null -", and with -noaccurate_seek, which decodes the key frame before
// the place instead of every frame up to it), side by side in one run, on a
// 1080p H.264 video of 60 seconds that the bench makes first with the ffmpeg
// command. Wall time, the median of the runs, the three taken in turn. The
// target: the poster in at most 3x FFmpeg's time.
//
// Usage: bench_video_poster [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/decoded_thumb.h"
#include "imaging/picture_format.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_files.h"

namespace {

using namespace vellumar;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    test::TempDir tmp;
    const std::string video = tmp / "clip.mp4";
    std::printf("making a 1080p H.264 video of 60 s ...\n");
    std::fflush(stdout);
    std::string err;
    if (!test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=60", "-c:v", "libx264", "-preset",
                          "ultrafast", "-g", "250", "-pix_fmt", "yuv420p", video},
                         &err)) {
        std::fprintf(stderr, "ffmpeg could not make the video: %s\n", err.c_str());
        return 1;
    }
    const PictureFormat format = SniffPictureFile(video);
    ThumbnailRequest request;
    request.boxWidth = 160;
    request.boxHeight = 120;

    test::ChildLaunch accurate;
    accurate.program = "/usr/bin/ffmpeg";
    accurate.args = {"-nostdin", "-v", "error", "-ss", "6", "-i", video, "-frames:v", "1", "-f", "null", "-"};
    test::ChildLaunch keyFrame = accurate;
    keyFrame.args.insert(keyFrame.args.begin() + 3, "-noaccurate_seek");

    std::vector<double> ours;
    std::vector<double> exact;
    std::vector<double> key;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point a = Clock::now();
        const auto thumb = MakeVideoThumb(format, video, request);
        const Clock::time_point b = Clock::now();
        const test::ChildOutcome one = test::RunChild(accurate);
        const Clock::time_point c = Clock::now();
        const test::ChildOutcome two = test::RunChild(keyFrame);
        const Clock::time_point d = Clock::now();
        if (!thumb || one.status != 0 || two.status != 0) {
            std::fprintf(stderr, "a decode failed: %s%s\n", one.err.c_str(), two.err.c_str());
            return 1;
        }
        ours.push_back(Ms(a, b));
        exact.push_back(Ms(b, c));
        key.push_back(Ms(c, d));
    }
    const double mine = Median(ours);
    std::printf("%-44s %10s %10s %8s\n", "1080p H.264 60 s, key frame every 250", "poster ms", "ffmpeg ms",
                "ratio");
    std::printf("%-44s %10.1f %10.1f %8.2f  (target: at most 3.00)\n", "ffmpeg -ss 6 (accurate seek)", mine,
                Median(exact), mine / Median(exact));
    std::printf("%-44s %10.1f %10.1f %8.2f\n", "ffmpeg -noaccurate_seek -ss 6", mine, Median(key),
                mine / Median(key));
    return mine / Median(exact) <= 3.0 ? 0 : 2;
}
