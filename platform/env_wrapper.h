// EnvWrapper and FileWrapper: an Env and a File that forward every call to
// another one, so that a test's Env overrides only the calls it changes.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/env.h"

namespace talm {

class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> base) : base_(std::move(base)) {}

  long long read_at(long long pos, std::span<char> out) override {
    return base_->read_at(pos, out);
  }
  bool write_at(long long pos, std::span<const char> data) override {
    return base_->write_at(pos, data);
  }
  long long size() override { return base_->size(); }
  bool truncate(long long size) override { return base_->truncate(size); }
  bool sync() override { return base_->sync(); }
  void start_writeback(long long pos, long long length) override {
    base_->start_writeback(pos, length);
  }
  bool lock_exclusive() override { return base_->lock_exclusive(); }
  bool close() override { return base_->close(); }

 protected:
  File& base() { return *base_; }

 private:
  std::unique_ptr<File> base_;
};

class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& base) : base_(base) {}
  // A wrapper is built over another Env, never copied: copying one that is
  // meant as the base would pass every call past it.
  EnvWrapper(const EnvWrapper&) = delete;
  EnvWrapper& operator=(const EnvWrapper&) = delete;

  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
    return base_.open(path, access, why);
  }
  std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override {
    return base_.create(path, why);
  }
  std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) override {
    return base_.open_or_create(path, why);
  }
  bool remove(const std::string& path) override { return base_.remove(path); }
  FileKind kind(const std::string& path) override { return base_.kind(path); }
  bool replace(const std::string& from, const std::string& to) override {
    return base_.replace(from, to);
  }
  bool sync_folder(const std::string& path) override { return base_.sync_folder(path); }
  std::unique_ptr<FileLock> lock(const std::string& path, std::chrono::milliseconds wait,
                                 LockFailure* why) override {
    return base_.lock(path, wait, why);
  }

 protected:
  Env& base() { return base_; }

 private:
  Env& base_;
};

}  // namespace talm
