// The port lock's fairness, with the lock alone: a thread that lets the lock go and asks
// again at once goes behind the threads already waiting.
#include "core/fair_mutex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemora {
namespace {

using namespace std::chrono_literals;

// Waits until `count` threads are queued for the lock (no time is asserted: the bound
// only keeps a broken lock from hanging the test run).
bool wait_for_queue(const FairMutex& lock, std::uint64_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (lock.waiting() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(FairMutex, AWaiterGetsTheLockBeforeTheHolderTakesItAgain) {
  FairMutex lock;
  std::vector<std::string> order;  // written only by the lock's holder

  lock.lock();
  std::thread waiter([&] {
    std::lock_guard guard(lock);
    order.push_back("waiter");
  });
  ASSERT_TRUE(wait_for_queue(lock, 1));
  // The recording job's pattern: release after a read and take the lock again at once.
  lock.unlock();
  lock.lock();
  order.push_back("holder again");
  lock.unlock();
  waiter.join();

  EXPECT_THAT(order, ::testing::ElementsAre("waiter", "holder again"));
  EXPECT_EQ(lock.waiting(), 0u);
}

TEST(FairMutex, WaitersAreServedInTheOrderTheyAsked) {
  FairMutex lock;
  std::vector<int> order;
  std::vector<std::thread> waiters;

  lock.lock();
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      std::lock_guard guard(lock);
      order.push_back(i);
    });
    ASSERT_TRUE(wait_for_queue(lock, static_cast<std::uint64_t>(i) + 1));
  }
  lock.unlock();
  for (std::thread& waiter : waiters) waiter.join();

  EXPECT_THAT(order, ::testing::ElementsAre(0, 1, 2, 3));
}

}  // namespace
}  // namespace vemora
