// The window program's message boxes as an unattended ("/AUTO") run sees
// them: every box is still shown, its error texts also go to standard error
// as one line each, and the error boxes are counted for the exit status.
#pragma once

#include <cstdio>
#include <string>

#include "model/message_boxes.h"

namespace vellumar {

class AutoRunBoxes : public MessageBoxes {
  public:
    // shown: the boxes the user sees; unattended: whether texts go to err too.
    AutoRunBoxes(MessageBoxes& shown, bool unattended, std::FILE* err = stderr)
        : shown_(shown), unattended_(unattended), err_(err) {}

    void Warning(const std::string& text) override;
    void Error(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    void ErrorBox(const std::string& message) override;

    // Error and ErrorBox boxes shown so far.
    int ErrorBoxes() const { return errors_; }

  private:
    void Echo(const std::string& text);

    MessageBoxes& shown_;
    bool unattended_;
    std::FILE* err_;
    int errors_ = 0;
};

}  // namespace vellumar
