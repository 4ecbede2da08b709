#include "base/errors.h"

#include <cstring>

namespace vellumar {

namespace {

// A NUL byte in a path would end the message where it is shown.
std::string Shown(const std::string& path) {
    std::string out;
    for (const char c : path) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

}  // namespace

ConversionError::ConversionError(const std::string& fieldText)
    : VellumarError("'" + fieldText + "' is not a valid integer value") {}

InOutError::InOutError(const std::string& action, const std::string& path, int errnum)
    : VellumarError("Cannot " + action + " \"" + Shown(path) + "\": " + std::strerror(errnum)) {}

ReadError::ReadError() : VellumarError("Read beyond end of file") {}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && message.back() == '.') return message;
    return message + ".";
}

}  // namespace vellumar
