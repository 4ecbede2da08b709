/*
 * Runs ffmpeg as a child process and builds the filter strings that tests can pass to it as input.
 */
#include "tests/support/video_files.h"

#include "tests/support/child_process.h"

namespace vellumar::test {

bool RunFfmpeg(const std::vector<std::string>& args, std::string* err) {
    ChildLaunch launch;
    launch.program = "/usr/bin/ffmpeg";
    // These come before the caller's arguments; -y replaces an existing output without asking.
    launch.args = {"-nostdin", "-hide_banner", "-v", "error", "-y"};
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    const ChildOutcome outcome = RunChild(launch);
    if (err != nullptr) *err = outcome.err;
    return outcome.exited && outcome.status == 0;
}

namespace {

// Ends with a comma so that another filter can follow.
std::string Sized(int width, int height, int rate, int seconds) {
    return "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
           ":r=" + std::to_string(rate) + ":d=" + std::to_string(seconds) + ",format=yuv420p,";
}

}  // namespace

std::string GreyRampSource(int width, int height, int rate, int seconds) {
    // The backslash keeps the comma inside the expression from ending the filter. Frame 10 has
    // level 80, and from frame 30 on it stays at 235.
    return Sized(width, height, rate, seconds) + "geq=lum='min(N*8\\,235)':cb=128:cr=128";
}

std::string LightTopSource(int width, int height, int rate, int seconds) {
    // At height 120, rows 0 to 59 get 235 and the rest 16.
    return Sized(width, height, rate, seconds) + "geq=lum='if(lt(Y\\,H/2)\\,235\\,16)':cb=128:cr=128";
}

}  // namespace vellumar::test
