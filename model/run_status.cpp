#include "model/run_status.h"

#include <cstdio>
#include <limits>

#include "base/clock.h"
#include "model/run_context.h"
#include "model/run_state.h"
#include "model/status_view.h"

namespace vellumar {

std::string PadLeftZeros(const std::string& text, size_t width) {
    if (text.size() >= width) return text;
    return std::string(width - text.size(), '0') + text;
}

std::string FormatDuration(uint32_t ms) {
    const uint32_t seconds = ms / 1000;
    const uint32_t hours = seconds / 3600;
    const uint32_t minutes = (seconds % 3600) / 60;
    const uint32_t secs = seconds % 60;
    return PadLeftZeros(std::to_string(hours), 2) + ":" + PadLeftZeros(std::to_string(minutes), 2) + "." +
           PadLeftZeros(std::to_string(secs), 2);
}

std::string ShortenDirName(const std::string& dir) {
    constexpr size_t kShown = 27;
    std::string shown;
    if (dir.size() <= kShown) {
        shown = dir;
    } else {
        // Start the tail on a character boundary, so that no UTF-8 sequence is cut.
        size_t start = dir.size() - kShown;
        while (start < dir.size() && (static_cast<unsigned char>(dir[start]) & 0xC0) == 0x80) ++start;
        shown = "..." + dir.substr(start);
    }
    for (char& c : shown)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return shown;
}

std::string SpeedText(int32_t picturesDone, uint32_t elapsedMs) {
    // Before the clock has advanced there is no rate to show yet.
    if (elapsedMs == 0) return "0.0 ppm";
    const long double minutes = static_cast<long double>(elapsedMs) / 60000.0L;
    const long double speed = static_cast<long double>(picturesDone) / minutes;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1Lf ppm", speed);
    return buf;
}

namespace {

// (elapsed div done) x (total - done). The product is formed in 64 bits so that
// it cannot overflow; a negative estimate (more pictures handled than were
// counted) shows as nothing left, and one beyond the tick range as the longest
// time the field can show.
uint32_t RemainingMs(uint32_t elapsed, int32_t done, int32_t total) {
    const int64_t perPicture = static_cast<int64_t>(elapsed) / done;
    const int64_t remaining = perPicture * (static_cast<int64_t>(total) - done);
    if (remaining < 0) return 0;
    if (remaining > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(remaining);
}

}  // namespace

void UpdateRunStatus(RunContext& ctx, int32_t position, int32_t listSize) {
    TRunState& state = ctx.state;
    StatusView& status = ctx.status;
    const uint32_t elapsed = ctx.clock.Tick() - state.RunStartTick;
    status.SetField(StatusField::TimeDisplay, FormatDuration(elapsed));
    if (state.PicturesDone > 0)
        status.SetField(StatusField::RemainDisplay,
                        FormatDuration(RemainingMs(elapsed, state.PicturesDone, state.TotalPictures)));
    status.SetBarPosition(StatusBar::ProgressBar, position);
    status.SetBarPosition(StatusBar::TotalBar, state.PicturesDone);
    status.SetField(StatusField::PicCountDisplay, std::to_string(position) + "/" + std::to_string(listSize));
    status.SetField(StatusField::SpeedDisplay, SpeedText(state.PicturesDone, elapsed));
    status.ProcessMessages();
}

void BeginUntimed(RunContext& ctx) { ctx.state.PauseStartTick = ctx.clock.Tick(); }

void EndUntimed(RunContext& ctx) {
    // Unsigned arithmetic wraps modulo 2^32, as the tick does.
    ctx.state.RunStartTick += ctx.clock.Tick() - ctx.state.PauseStartTick;
}

}  // namespace vellumar
