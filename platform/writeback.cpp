// Pacing the disk writes of long appends.
#include "platform/writeback.h"

#include <system_error>

namespace talm {

WritebackPacer::WritebackPacer(File& file, long long from)
    : file_(file), requested_(from), started_(from), threaded_(&env() == &system_env()) {}

void WritebackPacer::wrote_up_to(long long end) {
  // Only the writer's side changes these two fields, so it reads them here without the lock. An
  // append short of a full step waits for a later call, and a tail left at the end gets no
  // request.
  if (finished_ || end - requested_ < kStep) return;
  if (!threaded_) {
    file_.start_writeback(requested_, end - requested_);
    requested_ = started_ = end;
    return;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = Thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread: the requests are made here.
      threaded_ = false;
      wrote_up_to(end);
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requested_ = end;
  }
  wake_.notify_one();
}

void WritebackPacer::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void WritebackPacer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return finished_ || requested_ > started_; });
    // Pending bytes are looked at before finished_, so finish() still lets the last request go
    // out.
    if (requested_ > started_) {
      const long long from = started_, to = requested_;
      // The request runs unlocked so that the writer can move requested_ on meanwhile; started_
      // then takes to, and the loop picks up the rest.
      lock.unlock();
      file_.start_writeback(from, to - from);
      lock.lock();
      started_ = to;
    } else if (finished_) {
      return;
    }
  }
}

}  // namespace talm
