// FaultEnv: an Env for tests that wraps another one and injects faults into
// the files it opens. Reads, writes and flushes are counted from the moment a
// fault is armed; 1 names the very next call.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/env_wrapper.h"

namespace talm {

class FaultEnv : public EnvWrapper {
 public:
  explicit FaultEnv(Env& base) : EnvWrapper(base) {}

  // The n-th read from now fails (returns -1); later reads work again.
  void fail_read(int n) { fail_read_at_ = reads_ + n; }
  // The n-th write from now fails (returns false); later writes work again.
  void fail_write(int n) { fail_write_at_ = writes_ + n; }
  // Every write from now on fails, as on a full disk or a read-only file.
  void fail_all_writes() { fail_all_writes_ = true; }
  // The first n writes from now land; every write after them is dropped
  // silently and reported as a success, as if the machine had stopped.
  void crash_after_writes(int n) { crash_after_ = writes_ + n; }
  // The n-th flush (File::sync) from now fails; later flushes work again.
  void fail_sync(int n) { fail_sync_at_ = syncs_ + n; }
  // Every close of a file whose path contains path_part reports a failure,
  // after really closing the file.
  void fail_close(const std::string& path_part) { fail_close_part_ = path_part; }
  // Disarms every fault; the counters go on.
  void clear() {
    fail_read_at_ = fail_write_at_ = crash_after_ = fail_sync_at_ = -1;
    fail_all_writes_ = false;
    fail_close_part_.clear();
  }

  // A power loss. Every file written through this Env loses the writes and
  // cuts made since its last flush: all of them, or with a nonzero seed a
  // random choice of them (those kept land in their order), the worst cases
  // a disk may leave. Flushed bytes always stay. Files stay open and usable.
  void lose_unsynced_writes(unsigned seed = 0);

  long long reads() const { return reads_; }
  long long writes() const { return writes_; }
  long long syncs() const { return syncs_; }
  // Writes that were dropped by crash_after_writes.
  long long dropped_writes() const { return dropped_; }

  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override;
  std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override;
  std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) override;
  bool remove(const std::string& path) override;
  bool replace(const std::string& from, const std::string& to) override;

 private:
  friend class FaultFile;
  std::unique_ptr<File> wrap(const std::string& path, std::unique_ptr<File> f);
  // Called by the files on each call: whether it may proceed.
  bool allow_read();
  enum class WriteFate { kWrite, kFail, kDrop };
  WriteFate next_write();
  bool allow_sync();

  // What a file held at its last flush, and the changes made since, in
  // order (a cut is a change with no data and pos as the new size).
  struct Change {
    long long pos;
    std::string data;
    bool cut;
  };
  struct Unsynced {
    std::string flushed;
    std::vector<Change> changes;
  };
  void note_change(const std::string& path, File& file, Change change);
  void note_sync(const std::string& path);
  std::map<std::string, Unsynced> unsynced_;

  long long reads_ = 0;
  long long writes_ = 0;
  long long syncs_ = 0;
  long long dropped_ = 0;
  long long fail_read_at_ = -1;
  long long fail_write_at_ = -1;
  long long crash_after_ = -1;
  long long fail_sync_at_ = -1;
  bool fail_all_writes_ = false;
  std::string fail_close_part_;
};

}  // namespace talm
