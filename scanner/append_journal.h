// The append journal "TALMERON.JNL": a record, kept beside the keyword file,
// of the report text a run is about to append to the mail import file, so
// that a run killed (or a machine stopped) in the middle of the append never
// leaves a torn message behind for the host BBS. The record names the mail
// import file, its size and the Ctrl-Z end marks that the append overwrites,
// the marker values before and after the run, and the text itself with its
// length and checksum. It is made durable before the append begins and
// removed once the marker is stored; a later run that finds it puts the
// import file back as it was, but only when what follows the old end is
// exactly a beginning of the recorded text.
#pragma once

#include <cstdint>
#include <string>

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

// Writes the journal for head and text ("\n" line ends, as appended) and
// makes it durable, file and folder. Returns false, with problem set, when
// it could not; no partial journal is then left that a later run would act
// on.
bool write_journal(const JournalHead& head, const TextPieces& text, std::string* problem,
                   const std::string& path = kJournalFileName);

// The text recorded in the journal at path, read back from its start in
// pieces; -1 once a read fails.
TextPieces journal_text(const std::string& path = kJournalFileName);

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
