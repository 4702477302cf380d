// The scan run: the scan lock for the whole run; the keyword file's lock
// only while the marker and the users are read, and again while the marker
// is stored; the recovery of an append cut short; the journalled append;
// one diagnostic line for every failure, and the exit status.
#include "scanner/scan_run.h"

#include <iostream>
#include <memory>
#include <new>
#include <string_view>

#include "kwfile/keyword_file.h"
#include "kwfile/lock.h"
#include "kwfile/marker.h"
#include "kwfile/users.h"
#include "recfile/recfile.h"
#include "scanner/append_journal.h"
#include "scanner/mail_import.h"
#include "scanner/report.h"

namespace talm {

namespace {

// One line on errors, "TALMERON: file: what failed", and the status 1.
int failure(std::ostream& errors, std::string_view file, std::string_view what) {
  errors << "TALMERON: " << file << ": " << what << "\n";
  errors.flush();
  return 1;
}

std::string open_problem(OpenFailure why) {
  return why == OpenFailure::kNotRegular ? "is not a regular file" : "cannot be opened";
}

// Reads the marker, creating it with 0 when it is missing, and every user
// after it who has keywords. Returns kOk, or what went wrong in problem.
bool read_users(int handle, ScanState& state, bool create, std::string& problem) {
  KwResult r = read_marker(handle, state.last);
  if (r == KwResult::kNotFound) {
    state.last = 0;
    // A dry run changes nothing: a missing marker reads as 0.
    r = create ? create_marker(handle) : KwResult::kOk;
    if (r != KwResult::kOk) {
      problem = std::string("the marker cannot be created: ") + describe(r);
      return false;
    }
  } else if (r != KwResult::kOk) {
    problem = std::string("the marker cannot be read: ") + describe(r);
    return false;
  }
  std::string record;
  UserWalk walk(handle);
  for (r = walk.first_user_after_marker(record); r == KwResult::kOk; r = walk.next_record(record)) {
    ScanUser user{callsign_of(record), {}};
    // An item that cannot be read ends the user's list before it.
    walk.user_keywords(user.keywords);
    if (!user.keywords.empty()) state.users.push_back(std::move(user));
  }
  if (r != KwResult::kEnd) {
    problem = std::string("the walk over the users ended early: ") + describe(r);
    return false;
  }
  return true;
}

// Writes the spool's text to the console, as a dry run shows it.
bool show_reports(ReportSpool& spool, std::ostream& console) {
  TextPieces pieces = spool.reader();
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    const long long n = pieces(buffer);
    if (n < 0) return false;
    if (n == 0) break;
    console.write(buffer.data(), n);
  }
  console.flush();
  return static_cast<bool>(console);
}

// The summary line of -v.
void summary(std::ostream& errors, const ScanState& state, uint32_t after, bool stored) {
  errors << "TALMERON: users reported " << state.counts.reports << ", bulletins examined "
         << state.counts.examined << ", marker " << state.last << " -> " << after
         << (stored ? "" : " (not stored: dry run)") << "\n";
  errors.flush();
}

int run(std::ostream& console, std::ostream& errors, const ScanOptions& options,
        void (*scan)(ScanState&)) {
  if (!options.quiet) {
    console << kBannerLine << kHostLine;
    console.flush();
  }

  LockGuard scan_lock;
  KwResult locked = lock_scan(scan_lock, options.scan_wait);
  if (locked == KwResult::kBusy) {
    return failure(errors, kScanLockName, "another scan still runs after the whole wait");
  }
  if (locked != KwResult::kOk) return failure(errors, kScanLockName, describe(locked));

  // The keyword file's lock is held from here until the users are read.
  // INIT.SRV is only read, so it is read before the keyword file's lock is
  // taken; what went wrong with it counts only once the keyword file is
  // known to be there, as a run without one reads nothing else.
  ScanState state;
  state.shape = options.shape;
  std::string host_problem;
  const bool host_read = read_host_config(state.config, kInitSrv, &host_problem);

  KeywordFile keywords;
  const KeywordOpen how = options.dry_run ? KeywordOpen::kRead : KeywordOpen::kWrite;
  KwResult opened = open_keyword_file(keywords, how, options.keyword_wait);
  if (opened == KwResult::kMissing) {
    console << kNoKeywordsLine;
    console.flush();
    return failure(errors, kKeywordFileOnDisk, "missing or empty");
  }
  if (opened == KwResult::kBusy || opened == KwResult::kLockFailed) {
    return failure(errors, kKeywordLockName, describe(opened));
  }
  auto give_up = [&](std::string_view file, std::string_view what) {
    close_keyword_file(keywords);
    return failure(errors, file, what);
  };

  if (!host_read) return give_up(kInitSrv, host_problem);
  std::string problem;
  const std::string& mail_path = state.config.mail_import_path;
  OpenFailure why = OpenFailure::kNone;
  std::unique_ptr<File> mail;
  if (!options.dry_run) {
    mail = open_mail_import(mail_path, &why);
    if (!mail && mail_path.empty()) return give_up(kInitSrv, "names no mail import file");
    if (!mail) return give_up(mail_path, open_problem(why));
  }
  if (opened != KwResult::kOk) {
    return failure(
        errors, kKeywordFileOnDisk,
        std::string(describe(opened)) + " (record file error " + std::to_string(rf_errno) + ")");
  }
  if (!read_users(keywords.handle, state, !options.dry_run, problem)) {
    return give_up(kKeywordFileOnDisk, problem);
  }
  if (close_keyword_file(keywords) != KwResult::kOk) {
    return failure(errors, kKeywordFileOnDisk, "the marker cannot be created: write error");
  }

  if (options.dry_run) {
    ReportSpool spool;
    state.spool = &spool;
    scan(state);
    if (state.directory_failed) {
      return failure(errors, state.config.dirmes_path, "cannot be opened");
    }
    if (!spool.ok()) return failure(errors, kSpoolFileName, "the report text cannot be written");
    if (!show_reports(spool, console)) return failure(errors, "console", "cannot be written");
    if (options.verbose) summary(errors, state, state.new_last.value_or(state.last), false);
    return 0;
  }

  // An append that an earlier run did not finish is undone before anything
  // is appended behind it.
  std::string note;
  Recovery recovery = recover_journal(state.last, &note);
  if (recovery == Recovery::kFailed) return failure(errors, kJournalFileName, note);
  if (!note.empty()) errors << "TALMERON: " << kJournalFileName << ": " << note << "\n";

  // A spool that an earlier version of the scanner left behind when it was
  // stopped: this run's text goes into the journal instead.
  env().remove(kSpoolFileName);

  // The report text goes into the journal as it is produced; the journal
  // itself is made only once the text outgrows memory.
  ReportSpool spool(JournalHead{mail_path, 0, 0, state.last, state.last});
  state.spool = &spool;
  scan(state);

  // Nothing is appended for a run whose directory could not be read, and a
  // failed append leaves the marker where it was, so that the next run
  // reports the same bulletins again.
  if (state.directory_failed) return failure(errors, state.config.dirmes_path, "cannot be opened");
  if (!spool.ok()) return failure(errors, kJournalFileName, spool.problem());
  const uint32_t new_marker = state.new_last.value_or(state.last);
  const bool appending = spool.size() > 0;
  if (appending) {
    long long size = mail->size();
    long long offset = append_offset(*mail);
    if (size < 0 || offset < 0) return failure(errors, mail_path, "cannot be read");
    JournalHead head{mail_path, size, size - offset, state.last, new_marker};
    if (!spool.seal(head, &problem)) return failure(errors, kJournalFileName, problem);
    if (!spool.append_to(*mail)) {
      return failure(errors, mail_path, "the report messages cannot be appended");
    }
    // The reports reach the disk before the marker that says they were sent.
    if (!mail->sync()) return failure(errors, mail_path, "cannot be flushed to the disk");
  }
  if (!mail->close()) return failure(errors, mail_path, "cannot be closed");

  opened = open_keyword_file(keywords, KeywordOpen::kWrite, options.keyword_wait);
  if (opened == KwResult::kBusy || opened == KwResult::kLockFailed) {
    return failure(errors, kKeywordLockName,
                   std::string("the marker cannot be stored: ") + describe(opened));
  }
  if (opened != KwResult::kOk) {
    return failure(errors, kKeywordFileOnDisk,
                   std::string("the marker cannot be stored: ") + describe(opened));
  }
  KwResult stored = store_marker(keywords.handle, new_marker);
  KwResult closed = close_keyword_file(keywords);
  if (stored == KwResult::kOk) stored = closed;
  if (stored != KwResult::kOk) {
    return failure(errors, kKeywordFileOnDisk,
                   std::string("the marker cannot be stored: ") + describe(stored));
  }
  if (appending && !remove_journal()) return failure(errors, kJournalFileName, "cannot be removed");
  if (options.verbose) summary(errors, state, new_marker, true);
  return 0;
}

}  // namespace

void scan_users(ScanState& state) {
  if (state.users.empty()) return;
  if (!shared_scan(state.config, state.last, state.users, state.new_last, *state.spool, state.shape,
                   &state.counts)) {
    state.directory_failed = true;
  }
}

int run_scanner(std::ostream& console, std::ostream& errors, const ScanOptions& options,
                void (*scan)(ScanState&)) {
  try {
    return run(console, errors, options, scan);
  } catch (const std::bad_alloc&) {
    // Whatever was under way is left as a failed run leaves it: the marker
    // has not moved past reports that did not reach the mail import file.
    errors << "TALMERON: out of memory\n";
    errors.flush();
    return 1;
  }
}

int run_scanner(std::ostream& console, void (*scan)(ScanState&)) {
  return run_scanner(console, std::cerr, ScanOptions{}, scan);
}

}  // namespace talm
