// WritebackPacer: starts the disk writes of a long run of appended bytes as
// they are made, a few megabytes at a time, so that the sync() that ends
// the run waits only for the last of them.
#pragma once

#include "platform/env.h"

namespace talm {

class WritebackPacer {
 public:
  // Bytes from `from` on are the ones to pace.
  WritebackPacer(File& file, long long from) : file_(file), from_(from) {}

  // The bytes before end have been written.
  void wrote_up_to(long long end) {
    if (end - from_ < kStep) return;
    file_.start_writeback(from_, end - from_);
    from_ = end;
  }

 private:
  static constexpr long long kStep = 4LL << 20;
  File& file_;
  long long from_;
};

}  // namespace talm
