/*
 * Cuts the steady clock's millisecond count to its low 32 bits, wrapping about every 49.7 days.
 */
#include "base/clock.h"

#include <chrono>

namespace vellumar {

uint32_t SteadyClock::Tick() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace vellumar
