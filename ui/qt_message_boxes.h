// The program's message boxes on QMessageBox: modal, centred on the screen.
#pragma once

#include "model/message_boxes.h"

namespace vellumar {

class QtMessageBoxes : public MessageBoxes {
  public:
    void Warning(const std::string& text) override;
    void Error(const std::string& text) override;
    void ErrorWithHint(const std::string& text, const std::string& hint) override;
    bool Confirm(const std::string& text) override;
    void ErrorBox(const std::string& message) override;
};

}  // namespace vellumar
