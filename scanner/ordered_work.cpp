// Pieces made on threads and taken in order.
#include "scanner/ordered_work.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/threads.h"

namespace talm {

namespace {

class OrderedWork {
 public:
  OrderedWork(size_t count, size_t window, const std::function<void(size_t, std::string&)>& make)
      : count_(count), slots_(window), made_(window, false), make_(make) {}

  // A thread's work: the next piece not yet claimed, while the window has
  // room for it.
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      room_.wait(lock,
                 [this] { return stop_ || next_ >= count_ || next_ < taken_ + slots_.size(); });
      if (stop_ || next_ >= count_) return;
      const size_t i = next_++;
      lock.unlock();
      std::string& text = slots_[i % slots_.size()];
      std::exception_ptr failure;
      try {
        make_(i, text);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) {
        if (!failure_) failure_ = failure;
        stop_ = true;
        room_.notify_all();
      }
      made_[i % slots_.size()] = true;
      ready_.notify_one();
    }
  }

  // The calling thread's part: each piece in turn, once it is made.
  void take_all(const std::function<void(size_t, std::string&)>& take) {
    for (size_t i = 0; i < count_; ++i) {
      std::string& text = slots_[i % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return stop_ || made_[i % slots_.size()]; });
        if (stop_) return;
      }
      take(i, text);
      text.clear();  // its room is kept for a later piece
      {
        std::lock_guard<std::mutex> lock(mutex_);
        made_[i % slots_.size()] = false;
        ++taken_;
      }
      room_.notify_all();
    }
  }

  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    room_.notify_all();
  }

  std::exception_ptr failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

 private:
  const size_t count_;
  std::vector<std::string> slots_;
  std::vector<bool> made_;
  const std::function<void(size_t, std::string&)>& make_;
  std::mutex mutex_;
  std::condition_variable room_;   // the threads: a slot was freed, or the end
  std::condition_variable ready_;  // the taker: a piece was made, or a failure
  size_t next_ = 0;                // the next piece to claim
  size_t taken_ = 0;               // pieces taken so far
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void run_in_order(size_t count, unsigned threads, size_t window,
                  const std::function<void(size_t, std::string&)>& make,
                  const std::function<void(size_t, std::string&)>& take) {
  OrderedWork work(count, std::max<size_t>(window, 1), make);
  std::vector<Thread> started;
  if (count > 1) {
    started.reserve(threads);
    for (unsigned t = 0; t < std::min<size_t>(threads, count); ++t) {
      try {
        started.emplace_back([&work] { work.work(); });
      } catch (const std::system_error&) {
        break;  // the threads started so far do the work
      }
    }
  }
  if (started.empty()) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
      make(i, text);
      take(i, text);
      text.clear();
    }
    return;
  }
  std::exception_ptr failure;
  try {
    work.take_all(take);
  } catch (...) {
    failure = std::current_exception();
  }
  work.stop();
  for (Thread& t : started) t.join();
  if (!failure) failure = work.failure();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace talm
