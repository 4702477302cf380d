// The append journal "TALMERON.JNL": a record, kept beside the keyword file,
// of the report text a run is about to append to the mail import file, so
// that a run killed (or a machine stopped) in the middle of the append never
// leaves a torn message behind for the host BBS. The record names the mail
// import file, its size and the Ctrl-Z end marks that the append overwrites,
// the marker values before and after the run, and the text itself, as it is
// appended (CR LF line ends), with its length and checksum. A run writes the text into it as the
// report is produced, behind a head that reads as unfinished; sealing it writes the finished head
// and makes it durable before the append begins, and it is removed once the marker is stored. A
// later run that finds it puts the import file back as it was, but only when what follows the old
// end is exactly a beginning of the recorded text. This file also owns the journal's checksum.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/writeback.h"
#include "scanner/mail_import.h"

namespace talm {

inline constexpr const char* kJournalFileName = "TALMERON.JNL";

struct JournalHead {
  std::string import_path;  // the mail import file as INIT.SRV names it
  long long size = 0;       // its size before the append
  long long marks = 0;      // the Ctrl-Z bytes at its end that the append overwrites
  uint32_t old_marker = 0;  // the marker before the run
  uint32_t new_marker = 0;  // the marker the run stores after the append
};

// The checksum of a journal's text, given in pieces of any size: its 8-byte
// words are taken in turn by four lanes that do not wait for each other, the
// lanes are combined at the end and the last bytes that make no whole word
// are added one by one. The result does not depend on how the text was cut
// into pieces.
class JournalChecksum {
 public:
  JournalChecksum();
  void add(std::string_view bytes);
  // The checksum of all bytes added so far.
  uint64_t value() const;

 private:
  static constexpr size_t kLanes = 4;
  static constexpr size_t kBlock = 8 * kLanes;
  void add_block(const unsigned char* block);

  std::array<uint64_t, kLanes> lanes_;
  std::array<unsigned char, kBlock> pending_{};  // bytes of a block not yet whole
  size_t pending_size_ = 0;
};

// A journal being written. It is created reading as unfinished, for a head
// whose import path is already the final one; the text is added at its end
// piece by piece as the report is produced, and checksummed on the way;
// sealing writes the finished head and makes the journal durable. A
// journal that was not sealed is removed when its writer goes.
class JournalWriter {
 public:
  // Creates the journal at path, in place of any there. Null, with problem
  // set, when it cannot be created.
  static std::unique_ptr<JournalWriter> create(const JournalHead& start, const std::string& path,
                                               std::string* problem);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Adds text, as it is appended (CR LF line ends), at the end. False when
  // it cannot be written; the journal is then of no use.
  bool append(std::string_view text);
  // The bytes of text added so far.
  long long length() const { return length_; }
  // Writes the finished head, with head's fields, the text's length and the
  // checksum, then flushes the file and its folder and closes the file.
  // head names the same import file as the start. False, with problem set,
  // when it could not.
  bool seal(const JournalHead& head, std::string* problem);

 private:
  JournalWriter(std::unique_ptr<File> file, std::string path, std::string import_path,
                long long text_at);

  std::unique_ptr<File> file_;
  std::string path_;
  std::string import_path_;
  long long text_at_;
  long long length_ = 0;
  JournalChecksum checksum_;
  WritebackPacer writeback_;  // the text reaches the disk while the report is written
  bool sealed_ = false;
};

// Writes the journal for head and text ("\n" line ends, recorded as CR LF) and
// makes it durable, file and folder. Returns false, with problem set, when
// it could not; no partial journal is then left that a later run would act
// on.
bool write_journal(const JournalHead& head, const TextPieces& text, std::string* problem,
                   const std::string& path = kJournalFileName);

// The text recorded in the journal at path, as it is appended (CR LF line
// ends, for the journals this version writes), read back from its start in
// pieces; -1 once a read fails.
TextPieces journal_text(const std::string& path = kJournalFileName);

// Where that text lies: the journal open for reading (null when it cannot
// be opened or its head read), and the text's start and length in it.
struct JournalText {
  std::shared_ptr<File> file;
  long long at = 0;
  long long length = 0;
};
JournalText open_journal_text(const std::string& path = kJournalFileName);

// Removes the journal. Returns false when it is still there.
bool remove_journal(const std::string& path = kJournalFileName);

enum class Recovery {
  kNone,       // no journal
  kCommitted,  // the run that wrote it stored its marker: nothing to undo
  kRestored,   // the import file was put back as it was before the append
  kLeftAlone,  // the import file holds something else: left as it is
  kDiscarded,  // the journal was never completed, so no append began
  kFailed,     // the import file or the journal could not be read or mended
};

// Deals with a journal that a run left behind, given the marker now stored:
// when the marker is the run's new value (and it moved), the append is
// complete; else, when the import file holds its recorded beginning followed
// by a beginning of the recorded text (and the Ctrl-Z marks it overwrote, if
// any) and nothing else, it is cut back and its marks are put back;
// otherwise it is left alone. The journal is removed except after kFailed.
// note tells what was found, for every result but kNone and kCommitted.
Recovery recover_journal(uint32_t current_marker, std::string* note,
                         const std::string& path = kJournalFileName);

}  // namespace talm
