// Thread: runs a function on one of the process's own threads, which go
// back to wait for more work once their function has returned, until the
// process ends. A run that starts and joins threads many times over then
// starts only as many system threads as it ever uses at one time, and none
// of them ends before the process does: the system frees an ending
// thread's stack with a call that makes every processor the process ran on
// drop its address mappings, which costs milliseconds on a busy virtual
// machine.
#pragma once

#include <functional>

namespace talm {

class Thread {
 public:
  Thread() = default;
  // Runs work on a waiting thread, or on a new one. Throws
  // std::system_error, as std::thread does, when no thread can be started.
  // work must not throw.
  explicit Thread(std::function<void()> work);
  // Joins a thread not yet joined.
  ~Thread() { join(); }
  Thread(Thread&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Whether work was given and not yet joined.
  bool joinable() const { return slot_ != nullptr; }
  // Waits until the work has returned; the thread goes back to wait.
  void join();

  struct Slot;

 private:
  Slot* slot_ = nullptr;
};

}  // namespace talm
