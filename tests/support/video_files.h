// Small videos for the tests, made by the ffmpeg command (Debian's ffmpeg)
// from its own generated sources, so that no video file is kept in the tree.
#pragma once

#include <string>
#include <vector>

namespace vellumar::test {

// Runs "ffmpeg -v error -y" with args (the last is usually the output file);
// true when it ended with status 0. Its error output goes to err when given.
bool RunFfmpeg(const std::vector<std::string>& args, std::string* err = nullptr);

// A lavfi source of width x height grey frames at rate per second for
// seconds, each frame's grey level min(8 * its number, 235) (video range):
// the poster shows which frame was taken.
std::string GreyRampSource(int width, int height, int rate, int seconds);

// A lavfi source whose frames have a light top half and a dark bottom half.
std::string LightTopSource(int width, int height, int rate, int seconds);

}  // namespace vellumar::test
