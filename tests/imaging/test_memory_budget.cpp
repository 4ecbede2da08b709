// The workers' shared decode memory: more than one share is refused at once,
// and a decode that does not fit beside the others waits until it does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "imaging/memory_budget.h"

namespace vellumar {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(MemoryBudget, MoreThanAShareIsRefusedAndTheRestWaitsForRoom) {
    MemoryBudget budget(300 * kMiB);
    EXPECT_FALSE(budget.Acquire(kWorkerDecodeBytes + 1));
    EXPECT_FALSE(MemoryBudget(100 * kMiB).Acquire(101 * kMiB));  // more than the whole
    ASSERT_TRUE(budget.Acquire(200 * kMiB));
    std::atomic<bool> second{false};
    std::thread waiter([&] {
        EXPECT_TRUE(budget.Acquire(200 * kMiB));
        second = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second) << "200 + 200 MiB do not fit in 300";
    EXPECT_EQ(budget.Held(), 200 * kMiB);
    budget.Release(200 * kMiB);
    waiter.join();
    EXPECT_TRUE(second);
    EXPECT_EQ(budget.Held(), 200 * kMiB);
    budget.Release(200 * kMiB);
    EXPECT_EQ(budget.Held(), 0u);
}

}  // namespace
}  // namespace vellumar
