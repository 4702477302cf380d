// NoFlushEnv: the real system, except that a flush returns at once. A
// benchmark builds its fixture files under it, so that a file of 100,000
// users takes seconds instead of one disk flush per change; the cost of the
// flushes themselves is measured on its own.
#pragma once

#include <memory>

#include "platform/env_wrapper.h"

namespace talm {

class NoFlushEnv : public EnvWrapper {
 public:
  NoFlushEnv() : EnvWrapper(system_env()) {}

  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
    return wrap(EnvWrapper::open(path, access, why));
  }
  std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override {
    return wrap(EnvWrapper::create(path, why));
  }
  std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) override {
    return wrap(EnvWrapper::open_or_create(path, why));
  }

 private:
  class NoFlushFile : public FileWrapper {
   public:
    using FileWrapper::FileWrapper;
    bool sync() override { return true; }
  };
  static std::unique_ptr<File> wrap(std::unique_ptr<File> f) {
    if (!f) return nullptr;
    return std::make_unique<NoFlushFile>(std::move(f));
  }
};

}  // namespace talm
