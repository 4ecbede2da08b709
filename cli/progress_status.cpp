/*
 * Stores the texts and numbers that the run reports and makes a progress line of them only when
 * ProcessMessages is called, so setting a field writes nothing. The constructor settles once where
 * the line goes, and ProcessMessages then weighs the time and the changes since the last drawing.
 * Finish belongs after the last call, or the line may stay on the terminal.
 */
#include "cli/progress_status.h"

#include "cli/clock_text.h"
#include "cli/stderr_lines.h"

namespace vellumar {

namespace {

constexpr std::chrono::milliseconds kInPlaceInterval{100};
constexpr std::chrono::milliseconds kPlainLineInterval{2000};

}  // namespace

// On a terminal Always and Auto do the same; elsewhere only Always writes, as plain lines.
ProgressStatus::ProgressStatus(StderrLines& lines, ProgressMode mode) : lines_(lines) {
    if (mode == ProgressMode::Never) {
        shown_ = Shown::None;
    } else if (lines.IsTerminal()) {
        shown_ = Shown::InPlace;
    } else {
        shown_ = mode == ProgressMode::Always ? Shown::PlainLines : Shown::None;
    }
}

void ProgressStatus::SetField(StatusField field, const std::string& text) { fields_[field] = text; }

// Not needed, as the total in the line is the text of TotalPics.
void ProgressStatus::SetBarMaximum(StatusBar, int) {}

void ProgressStatus::SetBarPosition(StatusBar bar, int position) {
    if (bar == StatusBar::TotalBar) totalDone_ = position;
}

void ProgressStatus::SetMessage(const std::string& text) { message_ = text; }

std::string ProgressStatus::Field(StatusField field) const {
    const auto it = fields_.find(field);
    return it == fields_.end() ? std::string() : it->second;
}

std::string ProgressStatus::ProgressText() const {
    std::string text;
    const std::string section = Field(StatusField::SectionDisplay);
    if (!section.empty()) text += "[" + section + "] ";
    text += Field(StatusField::CurDirDisp);
    const std::string total = Field(StatusField::TotalPics);
    if (!total.empty()) text += "  picture " + std::to_string(totalDone_) + " of " + total;
    const std::string speed = Field(StatusField::SpeedDisplay);
    if (!speed.empty()) text += "  " + speed;
    const std::string remain = Field(StatusField::RemainDisplay);
    if (!remain.empty()) text += "  " + ClockTextOfStatus(remain) + " left";
    // Before the first picture the message line says what is going on.
    if (speed.empty() && !message_.empty()) text += "  " + message_;
    return text;
}

void ProgressStatus::ProcessMessages() {
    // Comes before the early return, so that a signal is seen even when no progress is shown.
    if (onProcessMessages) onProcessMessages();
    if (shown_ == Shown::None) return;
    const auto now = std::chrono::steady_clock::now();
    const auto interval = shown_ == Shown::InPlace ? kInPlaceInterval : kPlainLineInterval;
    // A new directory and the run's first picture are shown at once; any
    // other change waits for the interval.
    const std::string dir = Field(StatusField::CurDirDisp);
    // With 0 done at the last drawing, the first picture counts as news; once drawnDone_ is above
    // 0, the interval rules.
    const bool news = dir != drawnDir_ || (totalDone_ > 0 && drawnDone_ == 0);
    if (drawnOnce_ && !news && now - lastDrawn_ < interval) return;
    const std::string text = ProgressText();
    // Nothing is recorded for an empty text, so the first real one does not wait.
    if (text.empty()) return;
    drawnOnce_ = true;
    lastDrawn_ = now;
    drawnDir_ = dir;
    drawnDone_ = totalDone_;
    if (shown_ == Shown::InPlace) {
        lines_.Progress(text);
    } else {
        lines_.Line("progress: " + text);
    }
}

void ProgressStatus::Finish() { lines_.ClearProgress(); }

}  // namespace vellumar
