#include "app/auto_run_boxes.h"

#include "base/errors.h"

namespace vellumar {

void AutoRunBoxes::Echo(const std::string& text) {
    if (!unattended_) return;
    std::string line = "vellumar: " + text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
}

void AutoRunBoxes::Warning(const std::string& text) {
    Echo("warning: " + text);
    shown_.Warning(text);
}

void AutoRunBoxes::Error(const std::string& text) {
    ++errors_;
    // Written before the box, which waits for its OK.
    Echo(text);
    shown_.Error(text);
}

bool AutoRunBoxes::Confirm(const std::string& text) { return shown_.Confirm(text); }

void AutoRunBoxes::ErrorBox(const std::string& message) {
    ++errors_;
    Echo(ErrorBoxText(message));
    shown_.ErrorBox(message);
}

}  // namespace vellumar
