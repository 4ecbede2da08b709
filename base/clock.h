// The millisecond tick of the run clock: 32 bits, wrapping; differences are
// taken modulo 2^32.
#pragma once

#include <cstdint>

namespace vellumar {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual uint32_t Tick() = 0;
};

// The system's monotonic clock, in milliseconds, cut to 32 bits.
class SteadyClock final : public Clock {
  public:
    uint32_t Tick() override;
};

}  // namespace vellumar
