// Writing the report text into the journal from a thread of its own.
#include "scanner/journal_feed.h"

#include <system_error>

namespace talm {

// Passes pieces from the giver to the journal through a bounded queue; the first add starts the
// thread. mutex_ guards the queue and the spent strings that travel back for reuse. A failed
// append is final: the queue is emptied and later calls of add return false. finish lets the queue
// drain, then joins.
JournalFeed::JournalFeed(JournalWriter& writer, bool threaded)
    : writer_(writer), threaded_(threaded) {
  // The thread keeps every piece it has written without taking memory.
  spent_.reserve(kWaiting + 1);
}

bool JournalFeed::add(std::string& piece) {
  if (!threaded_ || (!thread_.joinable() && !ending_)) {
    if (threaded_) {
      try {
        thread_ = Thread([this] { run(); });
      } catch (const std::system_error&) {
        // No piece has been queued yet, so writing directly from here on keeps the order.
        threaded_ = false;
      }
    }
    if (!threaded_) {
      if (!failed_ && !writer_.append(piece)) failed_ = true;
      piece.clear();
      return !failed_;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [this] { return waiting_.size() < kWaiting || failed_; });
  if (failed_) {
    piece.clear();
    return false;
  }
  waiting_.push_back(std::move(piece));
  piece.clear();
  if (!spent_.empty()) {
    piece = std::move(spent_.back());
    spent_.pop_back();
    piece.clear();
  }
  lock.unlock();
  wake_.notify_one();
  return true;
}

bool JournalFeed::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  return !failed_;
}

void JournalFeed::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    // The end counts only once the queue is empty, so pieces handed over before finish still get
    // their turn.
    if (waiting_.empty()) return;
    std::string piece = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    // The lock is free during the write, so add can queue meanwhile: three pieces may wait besides
    // this one.
    const bool written = !failed_ && writer_.append(piece);
    lock.lock();
    if (!written) {
      failed_ = true;
      waiting_.clear();
    }
    spent_.push_back(std::move(piece));
    room_.notify_one();
  }
}

}  // namespace talm
