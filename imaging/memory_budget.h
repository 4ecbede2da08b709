// The memory a run's thumbnail workers share for decoding. Each decode says
// what it needs before it allocates anything (worked out from the picture's
// header by the decoder and the thumbnail builder); a picture that needs
// more than one worker's share is too large, and a worker whose picture
// does not fit beside the others' waits until it does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vellumar {

// One worker's share: what a single picture may take to decode.
inline constexpr uint64_t kWorkerDecodeBytes = uint64_t{256} << 20;

class MemoryBudget {
  public:
    // total: what all workers together may hold (workers x kWorkerDecodeBytes
    // unless the machine has less to give).
    explicit MemoryBudget(uint64_t total) : total_(total) {}

    // Waits until bytes fit beside what is held, then holds them. False, at
    // once, for more than one worker's share (or the whole budget).
    bool Acquire(uint64_t bytes);
    void Release(uint64_t bytes);

    uint64_t Held() const;
    uint64_t Total() const { return total_; }

  private:
    const uint64_t total_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t held_ = 0;
};

}  // namespace vellumar
