// The message boxes of the batch program: each box becomes one line on
// standard error with the box's text; nothing waits for an answer.
#pragma once

#include <string>

#include "model/message_boxes.h"

namespace vellumar {

class StderrLines;

class StderrBoxes : public MessageBoxes {
  public:
    explicit StderrBoxes(StderrLines& lines) : lines_(lines) {}

    void Warning(const std::string& text) override;
    void Error(const std::string& text) override;
    // No one is there to answer: the careful answer, Cancel.
    bool Confirm(const std::string& text) override;
    void ErrorBox(const std::string& message) override;

    // Error and ErrorBox lines written so far.
    int Errors() const { return errors_; }

  private:
    StderrLines& lines_;
    int errors_ = 0;
};

}  // namespace vellumar
