// The process's own threads: each waits on its slot for work, runs it, and
// goes back into the set of waiting slots once the work is joined.
#include "platform/threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace talm {

struct Thread::Slot {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> work;
  bool given = false;  // work waits for the thread
  bool done = false;   // the work has returned
};

namespace {

// The slots of the threads not running work. The set and its slots are
// never freed: their threads wait on them until the process ends.
class ThreadSet {
 public:
  Thread::Slot* take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        Thread::Slot* slot = idle_.back();
        idle_.pop_back();
        return slot;
      }
      // Room for every slot there will be, so that giving one back never
      // allocates.
      idle_.reserve(slots_ + 1);
      ++slots_;
    }
    try {
      auto slot = std::make_unique<Thread::Slot>();
      std::thread(&ThreadSet::serve, slot.get()).detach();
      return slot.release();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      --slots_;
      throw;
    }
  }

  void give_back(Thread::Slot* slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(slot);
  }

 private:
  static void serve(Thread::Slot* slot) {
    std::unique_lock<std::mutex> lock(slot->mutex);
    for (;;) {
      slot->changed.wait(lock, [slot] { return slot->given; });
      std::function<void()> work = std::move(slot->work);
      slot->given = false;
      lock.unlock();
      work();
      work = nullptr;  // what the work held goes before the join returns
      lock.lock();
      slot->done = true;
      slot->changed.notify_all();
    }
  }

  std::mutex mutex_;
  std::vector<Thread::Slot*> idle_;
  size_t slots_ = 0;  // slots made, or being made
};

ThreadSet& thread_set() {
  static ThreadSet* set = new ThreadSet;
  return *set;
}

}  // namespace

Thread::Thread(std::function<void()> work) {
  Slot* slot = thread_set().take();
  {
    std::lock_guard<std::mutex> lock(slot->mutex);
    slot->work = std::move(work);
    slot->given = true;
    slot->done = false;
  }
  slot->changed.notify_all();
  slot_ = slot;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    slot_ = std::exchange(other.slot_, nullptr);
  }
  return *this;
}

void Thread::join() {
  if (!slot_) return;
  Slot* slot = std::exchange(slot_, nullptr);
  {
    std::unique_lock<std::mutex> lock(slot->mutex);
    slot->changed.wait(lock, [slot] { return slot->done; });
  }
  thread_set().give_back(slot);
}

}  // namespace talm
