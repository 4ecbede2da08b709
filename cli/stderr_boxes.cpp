/*
 * Turns message boxes into lines through a StderrLines it borrows, which must outlive it.
 */
#include "cli/stderr_boxes.h"

#include "base/errors.h"
#include "cli/stderr_lines.h"

namespace vellumar {

void StderrBoxes::Warning(const std::string& text) { lines_.Line("vellumar-batch: warning: " + text); }

void StderrBoxes::Error(const std::string& text) {
    // Counted here and in ErrorBox only; warnings and confirmations leave the count alone.
    ++errors_;
    lines_.Error(text);
}

bool StderrBoxes::Confirm(const std::string& text) {
    lines_.Line("vellumar-batch: " + text + " (answered Cancel)");
    return false;
}

void StderrBoxes::ErrorBox(const std::string& message) {
    ++errors_;
    lines_.Error(ErrorBoxText(message));
}

}  // namespace vellumar
