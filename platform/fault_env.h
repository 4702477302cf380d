// FaultEnv: an Env for tests that wraps another one and injects faults into
// the reads and writes of every file it opens. Reads and writes are counted
// from the moment a fault is armed; 1 names the very next call.
#pragma once

#include "platform/env.h"

namespace talm {

class FaultEnv : public Env {
 public:
  explicit FaultEnv(Env& base) : base_(base) {}

  // The n-th read from now fails (returns -1); later reads work again.
  void fail_read(int n) { fail_read_at_ = reads_ + n; }
  // The n-th write from now fails (returns false); later writes work again.
  void fail_write(int n) { fail_write_at_ = writes_ + n; }
  // Every write from now on fails, as on a full disk or a read-only file.
  void fail_all_writes() { fail_all_writes_ = true; }
  // The first n writes from now land; every write after them is dropped
  // silently and reported as a success, as if the machine had stopped.
  void crash_after_writes(int n) { crash_after_ = writes_ + n; }
  // Disarms every fault; the counters go on.
  void clear() {
    fail_read_at_ = fail_write_at_ = crash_after_ = -1;
    fail_all_writes_ = false;
  }

  long long reads() const { return reads_; }
  long long writes() const { return writes_; }
  // Writes that were dropped by crash_after_writes.
  long long dropped_writes() const { return dropped_; }

  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override;
  std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override;
  std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) override;
  bool remove(const std::string& path) override { return base_.remove(path); }

 private:
  friend class FaultFile;
  std::unique_ptr<File> wrap(std::unique_ptr<File> f);
  // Called by the files on each read and write: true when it may proceed.
  bool allow_read();
  enum class WriteFate { kWrite, kFail, kDrop };
  WriteFate next_write();

  Env& base_;
  long long reads_ = 0;
  long long writes_ = 0;
  long long dropped_ = 0;
  long long fail_read_at_ = -1;
  long long fail_write_at_ = -1;
  long long crash_after_ = -1;
  bool fail_all_writes_ = false;
};

}  // namespace talm
