// The errors that reach the user through the error box. Each carries the text
// the user sees; they are thrown where the failure is found and caught where
// the user is told (the run driver, the window's event handlers).
#pragma once

#include <stdexcept>
#include <string>

namespace vellumar {

class VellumarError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A numeric field whose text is not a whole number: "'abc' is not a valid integer value".
class ConversionError : public VellumarError {
  public:
    explicit ConversionError(const std::string& fieldText);
};

// A file operation that failed outside the places that handle their failures:
// the text names what was attempted, the path and the system's reason.
class InOutError : public VellumarError {
  public:
    // action is a verb phrase such as "create" or "write to"; errnum an errno value.
    InOutError(const std::string& action, const std::string& path, int errnum);
};

// A configuration file that ends before its record: "Read beyond end of file".
class ReadError : public VellumarError {
  public:
    ReadError();
};

// The text the error box shows for an error: its message with a full stop
// appended when it does not already end with one.
std::string ErrorBoxText(const std::string& message);

}  // namespace vellumar
