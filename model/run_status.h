// The status panel's arithmetic: elapsed and remaining time, speed, the
// directory shown, and the per-picture refresh UpdateRunStatus.
#pragma once

#include <cstdint>
#include <string>

namespace vellumar {

struct RunContext;

// "hh:mm.ss" (hours unbounded, at least two digits each).
std::string FormatDuration(uint32_t ms);
// text with "0" put in front until it is width long.
std::string PadLeftZeros(const std::string& text, size_t width);
// At most 27 characters whole, else "..." and the last 27; then A-Z lowered.
std::string ShortenDirName(const std::string& dir);
// picturesDone / (elapsed / 60000) with one decimal and " ppm"; "0.0 ppm" when elapsed is 0.
std::string SpeedText(int32_t picturesDone, uint32_t elapsedMs);

// The refresh after every picture. position: pictures of the directory handled
// and kept so far; listSize: pictures now in the directory's list.
void UpdateRunStatus(RunContext& ctx, int32_t position, int32_t listSize);

// Untimed stretches of the run clock.
void BeginUntimed(RunContext& ctx);  // PauseStartTick := now
void EndUntimed(RunContext& ctx);    // RunStartTick += now - PauseStartTick

}  // namespace vellumar
