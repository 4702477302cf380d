// The report text of a run: in memory, in a spool file, or in the append
// journal's text area.
#include "scanner/report_spool.h"

#include <algorithm>

#include "platform/text.h"

namespace talm {

ReportSpool::ReportSpool(std::string path, size_t memory_bytes)
    : path_(std::move(path)), memory_bytes_(memory_bytes) {}

ReportSpool::ReportSpool(const JournalHead& start, std::string path, size_t memory_bytes)
    : path_(std::move(path)), memory_bytes_(memory_bytes), journal_start_(start) {}

ReportSpool::~ReportSpool() {
  if (!file_) return;
  file_->close();
  env().remove(path_);
}

bool ReportSpool::flush() {
  if (!file_ && !journal_ && !file_tried_) {
    file_tried_ = true;
    if (journal_start_) {
      journal_ = JournalWriter::create(*journal_start_, path_, &problem_);
      if (!journal_) {
        // The run cannot append without its journal: the text is of no use.
        ok_ = false;
        std::string().swap(buffer_);
        return false;
      }
    } else {
      // A spool left by a run that was stopped holds nothing of use.
      file_ = env().open_or_create(path_, nullptr);
      if (file_ && !file_->truncate(0)) {
        file_->close();
        file_.reset();
        env().remove(path_);
      }
    }
  }
  if ((!file_ && !journal_) || buffer_.empty()) return ok_;
  spilled_ = true;
  written_ += buffer_.size();
  if (journal_) {
    if (!feed_) feed_ = std::make_unique<JournalFeed>(*journal_);
    if (ok_ && !feed_->add(buffer_)) {
      ok_ = false;
      problem_ = "cannot be written";
    }
  } else if (ok_ && !file_->write_at(static_cast<long long>(written_ - buffer_.size()), buffer_)) {
    ok_ = false;
  }
  buffer_.clear();
  return ok_;
}

void ReportSpool::write(std::string_view text, TextLineEnds ends) {
  if (ends == TextLineEnds::kLf && line_ends() == TextLineEnds::kCrLf) {
    appended_.clear();
    append_dos_line_ends(text, appended_);
    text = appended_;
  }
  size_ += text.size();
  if (!ok_) return;
  // A long text goes out in pieces of the same size as short ones make.
  do {
    // Text held in memory because no file could be made stays whole.
    size_t take = text.size();
    if (buffer_.size() <= memory_bytes_) take = std::min(take, memory_bytes_ + 1 - buffer_.size());
    buffer_.append(text.substr(0, take));
    text.remove_prefix(take);
    if (buffer_.size() > memory_bytes_ && (file_ || journal_ || !file_tried_)) flush();
  } while (!text.empty() && ok_);
}

void ReportSpool::write_taking(std::string& text) {
  if (!feed_ || !feed_->threaded() || text.size() <= memory_bytes_ || !ok_) {
    write(text, line_ends());
    text.clear();
    return;
  }
  // The text held goes first, then this one as a piece of its own.
  size_ += text.size();
  if (!flush()) {
    text.clear();
    return;
  }
  written_ += text.size();
  if (!feed_->add(text)) {
    ok_ = false;
    problem_ = "cannot be written";
  }
}

bool ReportSpool::seal(const JournalHead& head, std::string* problem) {
  auto fail = [&](std::string what) {
    ok_ = false;
    problem_ = std::move(what);
    if (problem) *problem = problem_;
    return false;
  };
  if (!journal_start_ || sealed_) return fail("cannot be written");
  if (!ok_) return fail(problem_);
  if (!journal_) {
    // The whole text is still in memory, and stays there for the reader.
    file_tried_ = true;
    journal_ = JournalWriter::create(*journal_start_, path_, &problem_);
    if (!journal_) return fail(problem_);
    if (!journal_->append(buffer_)) return fail("cannot be written");
  } else if (!flush()) {
    return fail(problem_);
  }
  if (feed_ && !feed_->finish()) return fail("cannot be written");
  std::string why;
  if (!journal_->seal(head, &why)) return fail(why);
  sealed_ = true;
  return true;
}

TextPieces ReportSpool::memory_reader() {
  return [this, at = size_t{0}](std::span<char> out) mutable {
    size_t n = std::min(out.size(), buffer_.size() - at);
    std::copy_n(buffer_.data() + at, n, out.data());
    at += n;
    return static_cast<long long>(n);
  };
}

bool ReportSpool::append_to(File& mail) {
  if (!journal_start_ || !ok_ || !sealed_) return false;
  if (!spilled_) return append_mail(mail, memory_reader(), TextLineEnds::kCrLf);
  JournalText text = open_journal_text(path_);
  return text.file && text.length == static_cast<long long>(size_) &&
         append_mail_copy(mail, *text.file, text.at, text.length);
}

TextPieces ReportSpool::reader() {
  if (journal_start_) {
    if (!ok_ || !sealed_) return [](std::span<char>) { return -1LL; };
    return spilled_ ? journal_text(path_) : memory_reader();
  }
  if (file_) flush();
  if (!file_) return memory_reader();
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
