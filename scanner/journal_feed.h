// JournalFeed: hands a long report text to the append journal from a thread
// of its own, in large pieces, so that the scan's thread goes on building
// reports while the text is written and checksummed. The pieces reach the
// journal in the order given. Without the thread (while a test's
// environment is in place, or when the system will not start one) each
// piece is written as it is given.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "scanner/append_journal.h"

namespace talm {

class JournalFeed {
 public:
  // The pieces go to writer, which must outlive the feed; threaded says
  // whether they are written by a thread of the feed's own.
  explicit JournalFeed(JournalWriter& writer, bool threaded = &env() == &system_env());
  ~JournalFeed() { finish(); }
  JournalFeed(const JournalFeed&) = delete;
  JournalFeed& operator=(const JournalFeed&) = delete;

  // Hands over the text in piece (as it is appended), which is left empty (with room for the
  // next piece when one was spent). Waits while a few pieces are still
  // unwritten. False once a piece could not be written; the rest is then
  // dropped.
  bool add(std::string& piece);

  // Waits until every piece has been written. False when one could not be.
  bool finish();

  // Whether the pieces go to the feed's thread: a piece is then written
  // while the next one is made, and its size is the giver's choice.
  bool threaded() const { return threaded_; }

 private:
  static constexpr size_t kWaiting = 3;  // pieces handed over and not yet written
  void run();

  JournalWriter& writer_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the thread: a piece waits, or the end
  std::condition_variable room_;  // the giver: a piece was written
  std::deque<std::string> waiting_;
  std::vector<std::string> spent_;  // written pieces, kept for their room
  bool failed_ = false;
  bool ending_ = false;
  bool threaded_;
  Thread thread_;
};

}  // namespace talm
