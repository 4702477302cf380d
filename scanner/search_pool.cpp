// The search threads of the shared scan and the hand-back of their results
// in submission order.
#include "scanner/search_pool.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/env.h"

namespace talm {

// Searches message files in batches and hands the results back in submission order. submit fills
// the open batch at the back of the deque and queues it at 32 paths, work searches queued batches
// unlocked, and next waits for the front batch and gives out one result per call. mutex_ guards
// the deque, its counters and the done flags.
unsigned search_threads() {
  if (&env() != &system_env()) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  // An unknown core count is reported as 0 and, like a single core, gives no threads; 8 cores give
  // 4.
  return cores <= 1 ? 0 : std::min(cores, 4u);
}

SearchPool::SearchPool(const KeywordAutomaton& automaton, unsigned threads)
    : automaton_(automaton), own_search_(automaton), own_hits_(automaton.keyword_count()) {
  for (unsigned t = 0; t < threads; ++t) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the threads started so far do the work
    }
  }
}

SearchPool::~SearchPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Batches not yet started are dropped; a worker inside one finishes it before it sees the
    // flag.
    stopping_ = true;
  }
  batch_ready_.notify_all();
  for (Thread& worker : workers_) worker.join();
}

void SearchPool::search(MessageSearch& searcher, KeywordHits& hits, Batch& batch) {
  try {
    batch.found.resize(batch.paths.size());
    for (size_t i = 0; i < batch.paths.size(); ++i) {
      hits.clear();
      searcher.search_file(batch.paths[i], hits);
      batch.found[i].assign(hits.found().begin(), hits.found().end());
    }
  } catch (...) {
    batch.failure = std::current_exception();
  }
}

void SearchPool::work() {
  MessageSearch searcher(automaton_);
  KeywordHits hits(automaton_.keyword_count());
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    batch_ready_.wait(lock, [this] { return stopping_ || taken_ < queued_; });
    if (stopping_) return;
    // The reference survives the unlock: growing a deque at the back or popping its front moves no
    // other element, and next pops no batch before it is done.
    Batch& batch = batches_[taken_++];
    lock.unlock();
    search(searcher, hits, batch);
    lock.lock();
    batch.done = true;
    batch_done_.notify_all();
  }
}

void SearchPool::queue_back(std::unique_lock<std::mutex>& lock) {
  batches_.back().queued = true;
  ++queued_;
  if (workers_.empty()) return;
  lock.unlock();
  batch_ready_.notify_one();
  lock.lock();
}

void SearchPool::submit(std::string path) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (batches_.empty() || batches_.back().queued) batches_.emplace_back();
  // The open batch is the caller's alone until it is queued.
  batches_.back().paths.push_back(std::move(path));
  if (batches_.back().paths.size() == kBatch) queue_back(lock);
}

// Needs a submitted path whose result is still untaken; the returned reference keeps its contents
// only until the next call.
const std::vector<uint32_t>& SearchPool::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  Batch& front = batches_.front();
  if (!front.queued) queue_back(lock);  // only the open batch is not queued
  if (workers_.empty() && !front.done) {
    ++taken_;
    lock.unlock();
    search(own_search_, own_hits_, front);
    lock.lock();
    front.done = true;
  }
  batch_done_.wait(lock, [&front] { return front.done; });
  if (front.failure) {
    std::exception_ptr failure = front.failure;
    front.failure = nullptr;
    std::rethrow_exception(failure);
  }
  result_ = std::move(front.found[front.handed++]);
  if (front.handed == front.paths.size()) {
    batches_.pop_front();
    // Both counters are relative to the front, so 3 taken and 5 queued become 2 and 4.
    --taken_;
    --queued_;
  }
  return result_;
}

}  // namespace talm
