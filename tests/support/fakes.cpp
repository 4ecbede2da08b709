/*
 * Implements recording fakes for the status view and the message boxes, and the bundle that builds
 * a run context around them. Each status call appends a line to events, and the setters also store
 * the latest value, so tests can check both the final state and the order of calls. TestContext
 * keeps a single RunContext and refreshes its plan, observer and stop token before handing it out.
 * TestRun owns all the parts and depends on their declaration order.
 */
#include "tests/support/fakes.h"

#include "base/errors.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {

std::string FieldName(StatusField field) {
    switch (field) {
        case StatusField::CurDirDisp:
            return "CurDirDisp";
        case StatusField::WorkPicDisplay:
            return "WorkPicDisplay";
        case StatusField::PageCountDisplay:
            return "PageCountDisplay";
        case StatusField::TotalPics:
            return "TotalPics";
        case StatusField::BreakCountDisplay:
            return "BreakCountDisplay";
        case StatusField::SectionDisplay:
            return "SectionDisplay";
        case StatusField::TimeDisplay:
            return "TimeDisplay";
        case StatusField::RemainDisplay:
            return "RemainDisplay";
        case StatusField::PicCountDisplay:
            return "PicCountDisplay";
        case StatusField::SpeedDisplay:
            return "SpeedDisplay";
    }
    // Reached only by a value outside the cases. There is no default label, so a compiler that
    // checks switches can point out a new field.
    return "?";
}

static std::string BarName(StatusBar bar) {
    return bar == StatusBar::ProgressBar ? "ProgressBar" : "TotalBar";
}

// Fills the map directly instead of through SetField, so events starts out empty.
FakeStatusView::FakeStatusView()
    : fields{{StatusField::CurDirDisp, "None"},      {StatusField::WorkPicDisplay, "None"},
             {StatusField::PageCountDisplay, "0"},   {StatusField::TotalPics, "0"},
             {StatusField::BreakCountDisplay, "0"},  {StatusField::SectionDisplay, "0"},
             {StatusField::TimeDisplay, "00:00.00"}, {StatusField::RemainDisplay, "00:00.00"},
             {StatusField::PicCountDisplay, "0"},    {StatusField::SpeedDisplay, "0.0 ppm"}} {}

void FakeStatusView::SetField(StatusField field, const std::string& text) {
    fields[field] = text;
    events.push_back("field " + FieldName(field) + "=" + text);
}

void FakeStatusView::SetBarMaximum(StatusBar bar, int value) {
    maximum[bar] = value;
    events.push_back("max " + BarName(bar) + "=" + std::to_string(value));
}

void FakeStatusView::SetBarPosition(StatusBar bar, int value) {
    position[bar] = value;
    events.push_back("pos " + BarName(bar) + "=" + std::to_string(value));
}

void FakeStatusView::SetMessage(const std::string& text) {
    message = text;
    messages.push_back(text);
    events.push_back("message " + text);
}

// Counting and recording come before the callback, which therefore sees this call included. The
// test for an empty function is needed because calling one throws.
void FakeStatusView::ProcessMessages() {
    ++processCount;
    events.push_back("process");
    if (onProcessMessages) onProcessMessages();
}

void FakeMessageBoxes::ErrorBox(const std::string& message) {
    shown.push_back("ErrorBox: " + ErrorBoxText(message));
}

TestContext::TestContext(TGallerySettings& s, TestState& st, StatusView& status, MessageBoxes& boxes,
                         Clock& clock, RunLog& log)
    : settings(s), state(st), ctx_{plan, state, status, boxes, clock, log} {}

// Plans anew at each conversion, so settings changed since the last use take effect.
TestContext::operator RunContext&() { return WithPlan(BuildRunPlan(settings, state)); }

// Returns the same object each time, so a reference obtained earlier also sees the new observer
// and stop token. Both are copied here rather than at construction, which lets a test set them
// later.
RunContext& TestContext::WithPlan(const RunPlan& built) {
    plan = built;
    ctx_.observer = observer;
    ctx_.stop = stop;
    return ctx_;
}

// Members are initialised in declaration order: logDir before logPath, logPath before log, and ctx
// last because it is built from the others. No separator is added, so the directory's path has to
// end in a slash.
TestRun::TestRun()
    : logPath(logDir.path() + "vellumar.log"),
      log(logPath, state.DebugMode),
      ctx(settings, state, status, boxes, clock, log) {}

// Destruction runs in reverse, so log is gone before logDir removes its folder.
TestRun::~TestRun() = default;

}  // namespace vellumar::test
