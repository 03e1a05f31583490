#include "platform/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kl {
namespace {

class MainThreadQueueTest : public ::testing::Test {
protected:
  void TearDown() override {
    SetMainThreadWakeup(nullptr);
    while (PendingMainThreadTasks() > 0) {
      try {
        PumpMainThreadQueue();
      } catch (...) {
      }
    }
  }
};

TEST_F(MainThreadQueueTest, RunsInOrderIncludingTasksPostedWhilePumping) {
  std::vector<int> order;
  PostToMainThread([&] {
    order.push_back(1);
    PostToMainThread([&] { order.push_back(3); });
  });
  PostToMainThread([&] { order.push_back(2); });
  PostToMainThread(nullptr);  // ignored
  EXPECT_EQ(PendingMainThreadTasks(), 2);
  EXPECT_EQ(PumpMainThreadQueue(), 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(PumpMainThreadQueue(), 0);
}

TEST_F(MainThreadQueueTest, ARaisingTaskLosesNothingBehindIt) {
  std::vector<int> order;
  PostToMainThread([&] { order.push_back(1); });
  PostToMainThread([] { throw std::runtime_error("task failed"); });
  PostToMainThread([&] { order.push_back(2); });
  EXPECT_THROW(PumpMainThreadQueue(), std::runtime_error);
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_EQ(PendingMainThreadTasks(), 1);
  EXPECT_EQ(PumpMainThreadQueue(), 1);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(MainThreadQueueTest, TasksPostedFromThreadsRunOnThePumpingThread) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::atomic<int> wakeups{0};
  SetMainThreadWakeup([&] { ++wakeups; });
  const auto mainId = std::this_thread::get_id();
  std::vector<std::vector<int>> seen(kThreads);
  bool allOnMain = true;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        PostToMainThread([&, t, i] {
          seen[static_cast<std::size_t>(t)].push_back(i);
          allOnMain = allOnMain && std::this_thread::get_id() == mainId;
        });
    });
  int ran = 0;
  while (ran < kThreads * kPerThread) ran += PumpMainThreadQueue();  // pumps while they post
  for (auto& th : threads) th.join();
  ran += PumpMainThreadQueue();
  EXPECT_EQ(ran, kThreads * kPerThread);
  EXPECT_EQ(wakeups.load(), kThreads * kPerThread);
  EXPECT_TRUE(allOnMain);
  for (const auto& s : seen) {  // each thread's tasks in the order it posted them
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(s[static_cast<std::size_t>(i)], i);
  }
}

}  // namespace
}  // namespace kl
