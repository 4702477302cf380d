// FaultEnv: counts the reads and writes of the files it hands out and fails
// or drops the ones a test has chosen.
#include "platform/fault_env.h"

namespace talm {

class FaultFile : public File {
 public:
  FaultFile(FaultEnv& env, std::unique_ptr<File> base) : env_(env), base_(std::move(base)) {}

  long long read_at(long long pos, std::span<char> out) override {
    if (!env_.allow_read()) return -1;
    return base_->read_at(pos, out);
  }
  bool write_at(long long pos, std::span<const char> data) override {
    switch (env_.next_write()) {
      case FaultEnv::WriteFate::kFail:
        return false;
      case FaultEnv::WriteFate::kDrop:
        return true;
      case FaultEnv::WriteFate::kWrite:
        break;
    }
    return base_->write_at(pos, data);
  }
  long long size() override { return base_->size(); }
  bool truncate(long long size) override {
    switch (env_.next_write()) {
      case FaultEnv::WriteFate::kFail:
        return false;
      case FaultEnv::WriteFate::kDrop:
        return true;
      case FaultEnv::WriteFate::kWrite:
        break;
    }
    return base_->truncate(size);
  }
  bool lock_exclusive() override { return base_->lock_exclusive(); }
  bool close() override { return base_->close(); }

 private:
  FaultEnv& env_;
  std::unique_ptr<File> base_;
};

std::unique_ptr<File> FaultEnv::wrap(std::unique_ptr<File> f) {
  if (!f) return nullptr;
  return std::make_unique<FaultFile>(*this, std::move(f));
}

std::unique_ptr<File> FaultEnv::open(const std::string& path, Access access, OpenFailure* why) {
  return wrap(base_.open(path, access, why));
}

std::unique_ptr<File> FaultEnv::create(const std::string& path, OpenFailure* why) {
  return wrap(base_.create(path, why));
}

std::unique_ptr<File> FaultEnv::open_or_create(const std::string& path, OpenFailure* why) {
  return wrap(base_.open_or_create(path, why));
}

bool FaultEnv::allow_read() {
  ++reads_;
  return reads_ != fail_read_at_;
}

FaultEnv::WriteFate FaultEnv::next_write() {
  ++writes_;
  if (crash_after_ >= 0 && writes_ > crash_after_) {
    ++dropped_;
    return WriteFate::kDrop;
  }
  if (fail_all_writes_ || writes_ == fail_write_at_) return WriteFate::kFail;
  return WriteFate::kWrite;
}

}  // namespace talm
