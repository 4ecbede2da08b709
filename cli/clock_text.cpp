#include "cli/clock_text.h"

#include "model/run_status.h"

namespace vellumar {

std::string ClockText(uint32_t ms) { return ClockTextOfStatus(FormatDuration(ms)); }

std::string ClockTextOfStatus(const std::string& statusText) {
    // The status writes the seconds after a point, which reads as a fraction.
    const size_t point = statusText.rfind('.');
    const size_t colon = statusText.find(':');
    if (point == std::string::npos || colon == std::string::npos || point < colon ||
        point + 3 != statusText.size())
        return statusText;
    std::string text = statusText;
    text[point] = ':';
    return text;
}

}  // namespace vellumar
