// What the core needs of the main window while a run goes: the status panel's
// fields and bars, the message line, and a chance for pending window messages
// to run. The Qt main window implements it; tests use a recording fake.
#pragma once

#include <string>

namespace vellumar {

enum class StatusField {
    CurDirDisp,
    WorkPicDisplay,
    PageCountDisplay,
    TotalPics,
    BreakCountDisplay,
    SectionDisplay,
    TimeDisplay,
    RemainDisplay,
    PicCountDisplay,
    SpeedDisplay,
};

enum class StatusBar { ProgressBar, TotalBar };

class StatusView {
  public:
    virtual ~StatusView() = default;
    virtual void SetField(StatusField field, const std::string& text) = 0;
    virtual void SetBarMaximum(StatusBar bar, int maximum) = 0;
    virtual void SetBarPosition(StatusBar bar, int position) = 0;
    virtual void SetMessage(const std::string& text) = 0;  // MessageLabel
    // Lets pending window messages run (repaint, the Abort button).
    virtual void ProcessMessages() = 0;
};

}  // namespace vellumar
