#include "base/errors.h"

#include <cstring>

namespace vellumar {

ConversionError::ConversionError(const std::string& fieldText)
    : VellumarError("'" + fieldText + "' is not a valid integer value") {}

InOutError::InOutError(const std::string& action, const std::string& path, int errnum)
    : VellumarError("Cannot " + action + " \"" + path + "\": " + std::strerror(errnum)) {}

ReadError::ReadError() : VellumarError("Read beyond end of file") {}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && message.back() == '.') return message;
    return message + ".";
}

}  // namespace vellumar
