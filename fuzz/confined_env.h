// ConfinedEnv: an Env that keeps every path inside one folder. A relative
// path is taken from that folder, and a path that could lead out of it (an
// absolute path, a drive or device name, a ".." part, a NUL) is refused as if
// access were denied. The fuzz harnesses run the programs under it, because
// a fuzzed INIT.SRV may name any path on the machine.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <utility>

#include "platform/env.h"

namespace talm::fuzz {

// The path under root that path names, or nullopt when path could leave it.
// Backslashes count as folder separators, as they do on DOS.
std::optional<std::string> confine_path(const std::string& root, const std::string& path);

// Derived from Env itself, not from a forwarding wrapper: a call that Env
// gains later cannot reach the base unconfined, since this class does not
// build until it confines that call too.
class ConfinedEnv : public Env {
 public:
  ConfinedEnv(Env& base, std::string root) : base_(base), root_(std::move(root)) {}

  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override;
  std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override;
  std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) override;
  bool remove(const std::string& path) override;
  FileKind kind(const std::string& path) override;
  bool replace(const std::string& from, const std::string& to) override;
  bool sync_folder(const std::string& path) override;
  std::unique_ptr<FileLock> lock(const std::string& path, std::chrono::milliseconds wait,
                                 LockFailure* why) override;

  // Paths that were refused since this Env was made.
  long long refused() const { return refused_; }

 private:
  std::optional<std::string> inside(const std::string& path);
  Env& base() { return base_; }

  Env& base_;
  std::string root_;
  long long refused_ = 0;
};

}  // namespace talm::fuzz
