// The spool file of a run's report text.
#include "scanner/report_spool.h"

#include <algorithm>

namespace talm {

ReportSpool::ReportSpool(std::string path, size_t memory_bytes)
    : path_(std::move(path)), memory_bytes_(memory_bytes) {}

ReportSpool::~ReportSpool() {
  if (!file_) return;
  file_->close();
  env().remove(path_);
}

bool ReportSpool::flush() {
  if (!file_ && !file_tried_) {
    file_tried_ = true;
    // A spool left by a run that was stopped holds nothing of use.
    file_ = env().open_or_create(path_, nullptr);
    if (file_ && !file_->truncate(0)) {
      file_->close();
      file_.reset();
      env().remove(path_);
    }
  }
  if (!file_ || buffer_.empty()) return ok_;
  if (ok_ && !file_->write_at(static_cast<long long>(written_), buffer_)) ok_ = false;
  written_ += buffer_.size();
  buffer_.clear();
  return ok_;
}

void ReportSpool::write(std::string_view text) {
  buffer_.append(text);
  size_ += text.size();
  if (buffer_.size() > memory_bytes_ && (file_ || !file_tried_)) flush();
}

TextPieces ReportSpool::reader() {
  if (file_) flush();
  if (!file_) {
    return [this, at = size_t{0}](std::span<char> out) mutable {
      size_t n = std::min(out.size(), buffer_.size() - at);
      std::copy_n(buffer_.data() + at, n, out.data());
      at += n;
      return static_cast<long long>(n);
    };
  }
  return [this, at = uint64_t{0}](std::span<char> out) mutable -> long long {
    if (!ok_) return -1;
    size_t want = static_cast<size_t>(std::min<uint64_t>(out.size(), size_ - at));
    if (want == 0) return 0;
    long long n = file_->read_at(static_cast<long long>(at), out.first(want));
    if (n <= 0) return -1;  // the spool is shorter than what was written
    at += static_cast<uint64_t>(n);
    return n;
  };
}

}  // namespace talm
