// The status panel of the batch program. It keeps what the run shows in the
// window's fields and bars and makes one progress line of them: on a terminal
// it is redrawn in place at most ten times a second (at once for a new
// directory and for the run's first picture); with "--progress always" on a
// pipe or a file it is written as a plain line on the same occasions, else at
// most every two seconds. ProcessMessages is also where the run takes notice of a signal.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "model/status_view.h"

namespace vellumar {

class StderrLines;

enum class ProgressMode { Auto, Always, Never };

class ProgressStatus : public StatusView {
  public:
    // mode Auto: the line only on a terminal; Never (or quiet): no line at all.
    ProgressStatus(StderrLines& lines, ProgressMode mode);

    void SetField(StatusField field, const std::string& text) override;
    void SetBarMaximum(StatusBar bar, int maximum) override;
    void SetBarPosition(StatusBar bar, int position) override;
    void SetMessage(const std::string& text) override;
    void ProcessMessages() override;

    // The progress line from the current values: "[2/3] ...ures/2024/  picture
    // 12 of 40  3.4 ppm  00:01.20 left".
    std::string ProgressText() const;
    // Removes the line from the terminal.
    void Finish();

    // Called at every ProcessMessages before anything is drawn.
    std::function<void()> onProcessMessages;

  private:
    enum class Shown { None, InPlace, PlainLines };

    std::string Field(StatusField field) const;

    StderrLines& lines_;
    Shown shown_;
    std::map<StatusField, std::string> fields_;
    int totalDone_ = 0;
    std::string message_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    bool drawnOnce_ = false;
    std::string drawnDir_;  // CurDirDisp and the pictures done when last drawn
    int drawnDone_ = 0;
};

}  // namespace vellumar
