// Threads of the process's own set: work runs side by side, a join waits
// for it, and a thread joined runs the next work instead of a new one.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace talm {
namespace {

TEST(Threads, WorkRunsSideBySideAndJoinWaitsForIt) {
  // Each of three works waits until all three have begun: they can only
  // end if they run at the same time.
  std::mutex mutex;
  std::condition_variable changed;
  int begun = 0;
  std::atomic<int> ended{0};
  std::vector<Thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      std::unique_lock<std::mutex> lock(mutex);
      ++begun;
      changed.notify_all();
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return begun == 3; }));
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++ended;
    });
  }
  for (Thread& t : threads) {
    EXPECT_TRUE(t.joinable());
    t.join();
    EXPECT_FALSE(t.joinable());
  }
  EXPECT_EQ(ended.load(), 3);
}

TEST(Threads, AJoinedThreadRunsTheNextWork) {
  std::set<std::thread::id> ids;
  for (int i = 0; i < 20; ++i) {
    std::thread::id id;
    Thread t([&id] { id = std::this_thread::get_id(); });
    t.join();
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}

TEST(Threads, MovesAndTheEndJoin) {
  std::atomic<int> runs{0};
  {
    Thread a([&runs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++runs;
    });
    Thread b(std::move(a));
    EXPECT_FALSE(a.joinable());
    EXPECT_TRUE(b.joinable());
    // Assigning over a thread not joined joins it first.
    b = Thread([&runs] { ++runs; });
    EXPECT_GE(runs.load(), 1);
  }  // b's end joins the second work
  EXPECT_EQ(runs.load(), 2);
  Thread never;
  EXPECT_FALSE(never.joinable());
  never.join();  // nothing to wait for
}

}  // namespace
}  // namespace talm
