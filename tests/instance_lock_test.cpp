// The shop folder's lock and the call that brings its holder to the front.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/instance_lock.h"
#include "support.h"

namespace tv {
namespace {

using namespace std::chrono_literals;

TEST(InstanceLock, ASecondLockIsRefusedAndTheHolderAnswersItsCall) {
  test::TempDir plain;
  // A folder deeper than a socket's address can name.
  const auto deep = plain.path() / std::string(90, 'd') / std::string(40, 'e');
  fs::create_directories(deep);
  for (const auto& dir : {plain.path(), deep}) {
    SCOPED_TRACE(dir.string());
    auto held = platform::lock_instance(dir);
    ASSERT_TRUE(held);
    auto again = platform::lock_instance(dir);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), AppError::conflict(platform::kAlreadyOpen));
    EXPECT_FALSE(platform::call_holder_to_front(dir, 2s)) << "nobody listens yet";

    std::atomic<int> calls = 0;
    auto front = platform::listen_front_calls(dir, [&] { ++calls; });
    ASSERT_TRUE(front) << front.error().message();
    EXPECT_TRUE(platform::call_holder_to_front(dir, 30s));
    EXPECT_TRUE(platform::call_holder_to_front(dir, 30s));
    EXPECT_EQ(calls, 2);
    front->reset();
    EXPECT_FALSE(platform::call_holder_to_front(dir, 2s)) << "the listener has gone";
  }
}

}  // namespace
}  // namespace tv
