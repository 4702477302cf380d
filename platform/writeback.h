// WritebackPacer: starts the disk writes of a long run of appended bytes as
// they are made, a megabyte at a time, so that the sync() that ends
// the run waits only for the last of them. The requests go to a thread of
// their own, which spares the writer the time the system takes to start
// them.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/env.h"
#include "platform/threads.h"

namespace talm {

class WritebackPacer {
 public:
  // Paces the bytes of file from `from` on. file must stay open until
  // finish() or the pacer's end.
  WritebackPacer(File& file, long long from);
  ~WritebackPacer() { finish(); }
  WritebackPacer(const WritebackPacer&) = delete;
  WritebackPacer& operator=(const WritebackPacer&) = delete;

  // The bytes before end have been written.
  void wrote_up_to(long long end);

  // Waits until every request made has been handed to the system; no
  // request follows.
  void finish();

 private:
  static constexpr long long kStep = 1LL << 20;
  void run();

  File& file_;
  long long requested_;  // requests cover the bytes before this
  long long started_;    // the thread has handed on the bytes before this
  bool finished_ = false;
  bool threaded_;  // requests go to the thread (none while a test's environment is in place)
  std::mutex mutex_;
  std::condition_variable wake_;
  Thread thread_;
};

}  // namespace talm
