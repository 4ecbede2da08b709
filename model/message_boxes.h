// Modal message boxes, behind one small interface so that tests can answer them.
#pragma once

#include <string>

namespace vellumar {

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // A box titled "Warning" with an OK button.
    virtual void Warning(const std::string& text) = 0;
    // A box titled "Error" with an OK button.
    virtual void Error(const std::string& text) = 0;
    // The same box with a hint under the text that says what to do about it.
    // Where there is no room for a hint, the box is Error(text).
    virtual void ErrorWithHint(const std::string& text, const std::string& /*hint*/) { Error(text); }
    // A box titled "Confirm" with OK and Cancel; true for OK.
    virtual bool Confirm(const std::string& text) = 0;
    // The error box: caption "Vellumar", error icon, OK, and the error's text
    // with a full stop appended when it has none (ErrorBoxText).
    virtual void ErrorBox(const std::string& message) = 0;
};

}  // namespace vellumar
