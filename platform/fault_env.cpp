// FaultEnv: counts the reads, writes and flushes of the files it hands out,
// fails or drops the ones a test has chosen, and remembers unflushed changes
// so that a power loss can take them back.
#include "platform/fault_env.h"

#include <random>

namespace talm {

// Wraps files so that a test can make chosen operations fail or vanish. Each read, write, truncate
// or flush first asks the shared FaultEnv, whose counters run across all its files. Changes let
// through are logged there under the resolved path before they reach the base file, and a
// successful flush drops that log. lose_unsynced_writes later rebuilds each logged file from its
// last flushed bytes plus a random choice of the logged changes.
class FaultFile : public FileWrapper {
 public:
  FaultFile(FaultEnv& env, std::string path, std::unique_ptr<File> base)
      : FileWrapper(std::move(base)), env_(env), path_(std::move(path)) {}

  long long read_at(long long pos, std::span<char> out) override {
    if (!env_.allow_read()) return -1;
    return base().read_at(pos, out);
  }
  bool write_at(long long pos, std::span<const char> data) override {
    switch (env_.next_write()) {
      case FaultEnv::WriteFate::kFail:
        return false;
      case FaultEnv::WriteFate::kDrop:
        // A dropped write reports success, yet reaches neither the file nor the change log.
        return true;
      case FaultEnv::WriteFate::kWrite:
        break;
    }
    // Must come before the write: the first note copies the file's present bytes as the flushed
    // state, which would otherwise already hold this change.
    env_.note_change(path_, base(), {pos, std::string(data.data(), data.size()), false});
    return base().write_at(pos, data);
  }
  bool truncate(long long size) override {
    // Truncations share the write counter, so they shift which write a chosen number hits.
    switch (env_.next_write()) {
      case FaultEnv::WriteFate::kFail:
        return false;
      case FaultEnv::WriteFate::kDrop:
        return true;
      case FaultEnv::WriteFate::kWrite:
        break;
    }
    env_.note_change(path_, base(), {size, std::string(), true});
    return base().truncate(size);
  }
  bool sync() override {
    if (!env_.allow_sync()) return false;
    if (!base().sync()) return false;
    env_.note_sync(path_);
    return true;
  }
  bool close() override {
    // The base closes first, so its handle is released even when a failure is then reported.
    const bool ok = base().close();
    if (!env_.fail_close_part_.empty() && path_.find(env_.fail_close_part_) != std::string::npos) {
      return false;
    }
    return ok;
  }

 private:
  FaultEnv& env_;
  std::string path_;
};

std::unique_ptr<File> FaultEnv::wrap(const std::string& path, std::unique_ptr<File> f) {
  if (!f) return nullptr;
  return std::make_unique<FaultFile>(*this, resolve_dos_path(path), std::move(f));
}

std::unique_ptr<File> FaultEnv::open(const std::string& path, Access access, OpenFailure* why) {
  return wrap(path, base().open(path, access, why));
}

std::unique_ptr<File> FaultEnv::create(const std::string& path, OpenFailure* why) {
  return wrap(path, base().create(path, why));
}

std::unique_ptr<File> FaultEnv::open_or_create(const std::string& path, OpenFailure* why) {
  return wrap(path, base().open_or_create(path, why));
}

bool FaultEnv::remove(const std::string& path) {
  unsynced_.erase(resolve_dos_path(path));
  return base().remove(path);
}

bool FaultEnv::replace(const std::string& from, const std::string& to) {
  if (!base().replace(from, to)) return false;
  // The moved file carries its unflushed changes to its new name.
  auto it = unsynced_.find(resolve_dos_path(from));
  const std::string target = resolve_dos_path(to);
  // The replaced file's pending changes go with it, even when the source has none to hand over.
  unsynced_.erase(target);
  if (it != unsynced_.end()) {
    unsynced_[target] = std::move(it->second);
    unsynced_.erase(it);
  }
  return true;
}

bool FaultEnv::allow_read() {
  ++reads_;
  return reads_ != fail_read_at_;
}

FaultEnv::WriteFate FaultEnv::next_write() {
  ++writes_;
  // With crash_after_ at 2, writes 1 and 2 pass and every later one is dropped; 0 drops all, a
  // negative value none. This test comes before the failures, so a dropped write never reports
  // one.
  if (crash_after_ >= 0 && writes_ > crash_after_) {
    ++dropped_;
    return WriteFate::kDrop;
  }
  if (fail_all_writes_ || writes_ == fail_write_at_) return WriteFate::kFail;
  return WriteFate::kWrite;
}

bool FaultEnv::allow_sync() {
  ++syncs_;
  return syncs_ != fail_sync_at_;
}

void FaultEnv::note_change(const std::string& path, File& file, Change change) {
  auto [it, fresh] = unsynced_.try_emplace(path);
  if (fresh) {
    // The first change since the last flush: what the disk holds now is
    // what a power loss goes back to.
    const long long size = file.size();
    std::string& flushed = it->second.flushed;
    flushed.resize(static_cast<size_t>(size > 0 ? size : 0));
    const long long got = file.read_at(0, flushed);
    // A failed or short read leaves only the bytes actually obtained.
    flushed.resize(static_cast<size_t>(got > 0 ? got : 0));
  }
  it->second.changes.push_back(std::move(change));
}

void FaultEnv::note_sync(const std::string& path) { unsynced_.erase(path); }

void FaultEnv::lose_unsynced_writes(unsigned seed) {
  std::mt19937 random(seed);
  for (auto& [path, state] : unsynced_) {
    std::string bytes = state.flushed;
    for (const Change& c : state.changes) {
      // Seed 0 loses every change; any other seed draws once per change and keeps it when the low
      // bit is 1.
      if (seed == 0 || (random() & 1) == 0) continue;
      const size_t pos = static_cast<size_t>(c.pos);
      if (c.cut) {
        bytes.resize(pos);
      } else {
        // An earlier lost write can leave a gap, filled with zero bytes: "abc" plus two bytes at 5
        // gives size 7, with zeros at 3 and 4.
        if (bytes.size() < pos + c.data.size()) bytes.resize(pos + c.data.size());
        bytes.replace(pos, c.data.size(), c.data);
      }
    }
    // Opened through the base, so the restore is neither counted, failed nor logged.
    std::unique_ptr<File> f = base().open(path, Access::kReadWrite, nullptr);
    if (f && f->truncate(0)) f->write_at(0, bytes);
  }
  unsynced_.clear();
}

}  // namespace talm
