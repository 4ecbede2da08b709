#include "app/auto_run_boxes.h"

#include "base/errors.h"
#include "model/log.h"

namespace vellumar {

bool AutoRunBoxes::Tell(const std::string& kind, const std::string& text) {
    if (!unattended_) return true;
    std::string line = "vellumar: " + kind + text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    if (log_ != nullptr) {
        try {
            log_->WriteLog("(Message) " + line.substr(10));
        } catch (const VellumarError&) {
            // The line on standard error is enough; a log that cannot be written is told there.
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
    return false;
}

void AutoRunBoxes::Warning(const std::string& text) {
    if (Tell("warning: ", text)) shown_.Warning(text);
}

void AutoRunBoxes::Error(const std::string& text) {
    ++errors_;
    if (Tell("", text)) shown_.Error(text);
}

void AutoRunBoxes::ErrorWithHint(const std::string& text, const std::string& hint) {
    ++errors_;
    if (Tell("", text)) shown_.ErrorWithHint(text, hint);
}

bool AutoRunBoxes::Confirm(const std::string& text) {
    // Nobody answers: the question gets the answer that changes nothing.
    if (!Tell("question answered No: ", text)) return false;
    return shown_.Confirm(text);
}

void AutoRunBoxes::ErrorBox(const std::string& message) {
    ++errors_;
    if (Tell("", ErrorBoxText(message))) shown_.ErrorBox(message);
}

}  // namespace vellumar
