// ReportSpool: the report text of a scan run. Past a small amount it goes
// to a spool file in the scanner's folder instead of being held in memory,
// and it is read back in pieces when it is appended to the mail import file
// in one step. The spool file is removed when the spool goes. When it
// cannot be made, the text is kept in memory, so that the run goes on as
// before.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "scanner/mail_import.h"

namespace talm {

// The spool file, in the scanner's current folder.
inline constexpr const char* kSpoolFileName = "TALMERON.SPL";

class ReportSpool {
 public:
  // Text up to memory_bytes stays in memory; more goes to the file at path.
  explicit ReportSpool(std::string path = kSpoolFileName, size_t memory_bytes = 64 * 1024);
  ~ReportSpool();
  ReportSpool(const ReportSpool&) = delete;
  ReportSpool& operator=(const ReportSpool&) = delete;

  // Adds text at the end ("\n" line ends, as the report is built).
  void write(std::string_view text);
  // The bytes written so far.
  uint64_t size() const { return size_; }
  // False once a write to the spool file has failed: the text is not whole.
  bool ok() const { return ok_; }
  bool in_memory() const { return file_ == nullptr; }

  // The whole text, read from its start in pieces, for append_mail.
  TextPieces reader();

 private:
  bool flush();

  std::string path_;
  size_t memory_bytes_;
  bool file_tried_ = false;
  std::unique_ptr<File> file_;
  std::string buffer_;  // bytes not yet written to the file, or the whole text
  uint64_t written_ = 0;
  uint64_t size_ = 0;
  bool ok_ = true;
};

}  // namespace talm
