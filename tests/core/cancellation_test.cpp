// The stop request that ends the link's long waits.
#include "core/cancellation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vemora {
namespace {

using namespace std::chrono_literals;

TEST(Cancellation, AWaitRunsItsTimeUntilARequestAndEndsAtOnceAfterwards) {
  Cancellation cancellation;
  EXPECT_FALSE(cancellation.requested());
  EXPECT_FALSE(cancellation.wait_for(1ms));  // no request: the whole time passes

  cancellation.request();
  cancellation.request();  // repeating is harmless
  EXPECT_TRUE(cancellation.requested());
  EXPECT_TRUE(cancellation.wait_for(1h));  // returns at once: a request stays
}

TEST(Cancellation, ARequestFromAnotherThreadWakesAWaitUnderWay) {
  Cancellation cancellation;
  std::thread requester([&] {
    std::this_thread::sleep_for(20ms);
    cancellation.request();
  });
  // Only the request can end this wait within the test's run; its result says it did.
  EXPECT_TRUE(cancellation.wait_for(1h));
  requester.join();
}

}  // namespace
}  // namespace vemora
