// SearchPool: message files searched on a few threads of their own while
// the directory walk goes on, each file's found keywords handed back in the
// order the files were given, so that what a scan reports does not depend
// on which thread finished first. Files go to the threads in batches, so
// that a thread is woken once for many files. A pool of no threads
// searches each batch in the caller's thread when its first result is
// asked for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "scanner/keyword_automaton.h"
#include "scanner/message_search.h"

namespace talm {

// The search threads a scan uses here: a few, as the machine has cores, and
// none while a test has put another environment in place of the system's
// (such an environment sees every call in one order, from one thread).
unsigned search_threads();

class SearchPool {
 public:
  // Up to threads threads; fewer when the system will not start them.
  SearchPool(const KeywordAutomaton& automaton, unsigned threads);
  ~SearchPool();
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }

  // Files in one batch, and the files the caller lets be submitted and not
  // yet taken back before it takes the oldest result.
  static constexpr size_t kBatch = 32;
  static constexpr size_t kInFlight = 8 * kBatch;

  // Queues the search of the message file at path.
  void submit(std::string path);

  // The keywords found in the oldest file submitted whose result has not
  // been taken, waiting for its search to end. A file that cannot be opened
  // has none. What went wrong in a search thread (running out of memory)
  // is thrown here.
  const std::vector<uint32_t>& next();

 private:
  struct Batch {
    std::vector<std::string> paths;
    std::vector<std::vector<uint32_t>> found;  // for each path, once done
    size_t handed = 0;                         // results taken back
    bool queued = false;                       // given to the threads
    bool done = false;
    std::exception_ptr failure;
  };
  void work();
  // Queues the batch at the back for the threads.
  void queue_back(std::unique_lock<std::mutex>& lock);
  static void search(MessageSearch& searcher, KeywordHits& hits, Batch& batch);

  const KeywordAutomaton& automaton_;
  std::mutex mutex_;
  std::condition_variable batch_ready_;  // a batch to take, or the end
  std::condition_variable batch_done_;   // a batch finished
  // In submission order; the front holds the next result. Elements stay in
  // place while others are added, so a thread can search one unlocked.
  std::deque<Batch> batches_;
  size_t taken_ = 0;   // batches from the front that a thread has started
  size_t queued_ = 0;  // batches from the front given to the threads
  bool stopping_ = false;
  std::vector<uint32_t> result_;  // the result last handed out
  MessageSearch own_search_;      // for searches in the caller's thread
  KeywordHits own_hits_;
  std::vector<Thread> workers_;
};

}  // namespace talm
