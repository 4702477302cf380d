// ReportSpool: the report text of a scan run. Past a small amount it goes
// to a file in the scanner's folder instead of being held in memory, and it
// is read back in pieces when it is shown or appended to the mail import
// file in one step. That file is either a spool file of its own, removed
// when the spool goes, or the append journal: the text is then written
// once, into the journal's text area as it is produced, and sealing the
// journal is all that is left before the append. When a spool file cannot
// be made, the text is kept in memory, so that the run goes on as before.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "scanner/append_journal.h"
#include "scanner/journal_feed.h"
#include "scanner/mail_import.h"

namespace talm {

// The spool file, in the scanner's current folder.
inline constexpr const char* kSpoolFileName = "TALMERON.SPL";

class ReportSpool {
 public:
  // Text up to memory_bytes stays in memory; more goes to the spool file
  // at path.
  explicit ReportSpool(std::string path = kSpoolFileName, size_t memory_bytes = 64 * 1024);
  // Text up to memory_bytes stays in memory; more goes into the journal at
  // path, created then for a head like start (see JournalWriter). The
  // journal is never left unsealed: a spool that goes before seal removes
  // it.
  ReportSpool(const JournalHead& start, std::string path = kJournalFileName,
              size_t memory_bytes = 64 * 1024);
  ~ReportSpool();
  ReportSpool(const ReportSpool&) = delete;
  ReportSpool& operator=(const ReportSpool&) = delete;

  // The line ends a spool keeps its text with: CR LF, as it is appended,
  // for a journal spool, and "\n" for any other.
  TextLineEnds line_ends() const {
    return journal_start_ ? TextLineEnds::kCrLf : TextLineEnds::kLf;
  }
  // Adds text at the end, its lines ended as ends says: "\n", as the report
  // is built, or CR LF, which only a journal spool takes.
  void write(std::string_view text, TextLineEnds ends = TextLineEnds::kLf);
  // Like write(text, line_ends()), for a text its caller gives up: once the
  // journal's own thread writes the text, a long one goes to it whole,
  // without a copy. text is left empty, perhaps with the room of a piece
  // already written.
  void write_taking(std::string& text);
  // The bytes kept so far.
  uint64_t size() const { return size_; }
  // False once a write to the file has failed (or the journal could not be
  // made): the text is not whole.
  bool ok() const { return ok_; }
  // What went wrong with the journal, once ok() is false.
  const std::string& problem() const { return problem_; }
  bool in_memory() const { return file_ == nullptr && journal_ == nullptr; }

  // A journal spool only: writes what is still in memory into the journal,
  // creating it when the text never left memory, and seals it with head.
  // False, with problem set, when the text is not whole or the journal
  // could not be written or made durable.
  bool seal(const JournalHead& head, std::string* problem);

  // The whole text, read from its start in pieces, for append_mail. A
  // journal spool's text is read once it is sealed, and as it is appended
  // (CR LF line ends); any other's as it was written.
  TextPieces reader();

  // A sealed journal spool only: appends the whole text to the mail import
  // file (see append_mail), copied from the journal when it is there.
  bool append_to(File& mail);

 private:
  bool flush();
  TextPieces memory_reader();

  std::string path_;
  size_t memory_bytes_;
  std::optional<JournalHead> journal_start_;  // set for a journal spool
  bool file_tried_ = false;
  std::unique_ptr<File> file_;
  std::unique_ptr<JournalWriter> journal_;
  std::unique_ptr<JournalFeed> feed_;  // goes before the journal it writes to
  bool spilled_ = false;  // text went to the file: buffer_ holds only its unwritten end
  bool sealed_ = false;
  std::string buffer_;    // bytes not yet written to the file, or the whole text
  std::string appended_;  // a text given with "\n" line ends to a journal spool, with CR LF
  uint64_t written_ = 0;
  uint64_t size_ = 0;
  bool ok_ = true;
  std::string problem_;
};

}  // namespace talm
