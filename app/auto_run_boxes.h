// The window program's message boxes as an unattended ("/AUTO") run sees
// them: no box is shown, for nobody is there to answer it. Each box's text
// goes to standard error as one line (and to the debug log when one is
// kept), the run goes on as the box's answer would have decided (OK for a
// message, the safe "No" for a question), and the error boxes are counted
// for the exit status. Attended, every box is shown and nothing else done.
#pragma once

#include <cstdio>
#include <string>

#include "model/message_boxes.h"

namespace vellumar {

class RunLog;

class AutoRunBoxes : public MessageBoxes {
  public:
    // shown: the boxes the user sees; unattended: whether texts go to err too.
    AutoRunBoxes(MessageBoxes& shown, bool unattended, std::FILE* err = stderr)
        : shown_(shown), unattended_(unattended), err_(err) {}

    void Warning(const std::string& text) override;
    void Error(const std::string& text) override;
    // Unattended, only the text is told, as for Error.
    void ErrorWithHint(const std::string& text, const std::string& hint) override;
    bool Confirm(const std::string& text) override;
    void ErrorBox(const std::string& message) override;

    // Error and ErrorBox boxes so far (shown, or told unattended).
    int ErrorBoxes() const { return errors_; }

    // Unattended, the boxes' texts also go to log (written in debug mode only).
    void SetLog(RunLog* log) { log_ = log; }

  private:
    // Unattended: text on standard error and in the log; true when the box is to be shown.
    bool Tell(const std::string& kind, const std::string& text);

    MessageBoxes& shown_;
    bool unattended_;
    std::FILE* err_;
    RunLog* log_ = nullptr;
    int errors_ = 0;
};

}  // namespace vellumar
