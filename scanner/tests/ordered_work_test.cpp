// Pieces made on threads are taken in order, never more than the window
// ahead; a failure in a thread, or in the taker, reaches the caller.
#include "scanner/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

namespace talm {
namespace {

std::string piece_text(size_t i) { return std::to_string(i) + std::string(i % 7, '.'); }

TEST(OrderedWork, PiecesAreTakenInOrderWithinTheWindow) {
  for (unsigned threads : {0u, 1u, 3u}) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{500}}) {
      const size_t window = 4;
      std::atomic<size_t> made{0};
      size_t taken = 0;
      std::mt19937 rng(static_cast<unsigned>(count + threads));
      auto make = [&](size_t i, std::string& text) {
        EXPECT_TRUE(text.empty());
        // Uneven work, so that the threads finish out of order.
        if ((i * 7 + 3) % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        text = piece_text(i);
        ++made;
      };
      auto take = [&](size_t i, std::string& text) {
        EXPECT_EQ(i, taken) << threads;
        EXPECT_EQ(text, piece_text(i)) << threads;
        EXPECT_LE(made.load(), taken + window) << threads;
        ++taken;
        if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
      };
      run_in_order(count, threads, window, make, take);
      EXPECT_EQ(taken, count) << threads;
      EXPECT_EQ(made.load(), count) << threads;
    }
  }
}

TEST(OrderedWork, FailureReachesTheCaller) {
  for (unsigned threads : {0u, 3u}) {
    size_t taken = 0;
    auto make = [](size_t i, std::string& text) {
      if (i == 40) throw std::bad_alloc();
      text = piece_text(i);
    };
    auto take = [&](size_t i, std::string&) {
      EXPECT_LT(i, 40u);
      ++taken;
    };
    EXPECT_THROW(run_in_order(100, threads, 4, make, take), std::bad_alloc) << threads;
    // Nothing at or after the failed piece is taken.
    EXPECT_LE(taken, 40u) << threads;

    auto make_all = [](size_t i, std::string& text) { text = piece_text(i); };
    auto take_fails = [](size_t i, std::string&) {
      if (i == 10) throw std::runtime_error("cannot be written");
    };
    EXPECT_THROW(run_in_order(100, threads, 4, make_all, take_fails), std::runtime_error)
        << threads;
  }
}

}  // namespace
}  // namespace talm
