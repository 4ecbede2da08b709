/*
 * Counts the bytes held under one mutex, and lets a release wake the waiting decodes to test the
 * total again.
 */
#include "imaging/memory_budget.h"

#include <algorithm>

namespace vellumar {

bool MemoryBudget::Acquire(uint64_t bytes) {
    if (bytes > std::min(total_, kWorkerDecodeBytes)) return false;
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return held_ + bytes <= total_; });
    held_ += bytes;
    return true;
}

void MemoryBudget::Release(uint64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        held_ -= std::min(held_, bytes);
    }
    // Waiters need different amounts, so all are woken and each tests its own fit.
    freed_.notify_all();
}

uint64_t MemoryBudget::Held() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

}  // namespace vellumar
