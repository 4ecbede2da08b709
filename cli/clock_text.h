// Durations on standard error as a reader of a terminal reads them.
#pragma once

#include <cstdint>
#include <string>

namespace vellumar {

// "HH:MM:SS" (hours grow beyond two digits): 1.8 s is "00:00:01".
std::string ClockText(uint32_t ms);

// A duration as the window's status shows it, "HH:MM.SS", written
// "HH:MM:SS"; any other text is returned as it is.
std::string ClockTextOfStatus(const std::string& statusText);

}  // namespace vellumar
