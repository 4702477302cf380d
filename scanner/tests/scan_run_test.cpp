// The scan run in process, with faults injected into the platform layer: a
// failed write, flush or close of the mail import file keeps the marker
// where it was; a failed store of the marker ends the run with status 1 and
// the next run sends the same reports once; and after a power loss at any
// moment the marker never stands without the reports it covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "bench/no_flush_env.h"
#include "platform/env_wrapper.h"
#include "platform/fault_env.h"
#include "scanner/append_journal.h"
#include "scanner/report.h"
#include "scanner/scan_run.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::Bbs;
using test::bulletin;
using test::ChangeDir;
using test::make_keyword_file;
using test::marker_item;
using test::write_file;

// Fails the first writes (as many as asked) or every flush of the files
// whose path holds a given part.
class PathFaults : public EnvWrapper {
 public:
  PathFaults(Env& base, std::string part, int writes, bool syncs)
      : EnvWrapper(base), part_(std::move(part)), writes_(writes), syncs_(syncs) {}
  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
    return wrap(path, EnvWrapper::open(path, access, why));
  }
  std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) override {
    return wrap(path, EnvWrapper::open_or_create(path, why));
  }
  std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override {
    return wrap(path, EnvWrapper::create(path, why));
  }

 private:
  class Failing : public FileWrapper {
   public:
    Failing(std::unique_ptr<File> base, int& writes, bool syncs)
        : FileWrapper(std::move(base)), writes_(writes), syncs_(syncs) {}
    bool write_at(long long pos, std::span<const char> data) override {
      if (writes_ > 0) {
        --writes_;
        return false;
      }
      return FileWrapper::write_at(pos, data);
    }
    bool sync() override { return !syncs_ && FileWrapper::sync(); }

   private:
    int& writes_;
    bool syncs_;
  };
  std::unique_ptr<File> wrap(const std::string& path, std::unique_ptr<File> f) {
    if (!f || path.find(part_) == std::string::npos) return f;
    return std::make_unique<Failing>(std::move(f), writes_, syncs_);
  }
  std::string part_;
  int writes_;
  bool syncs_;
};

// A machine that has stopped: once FaultEnv drops writes, files are no
// longer removed or moved either. It wraps faults as an Env: taken as an
// EnvWrapper it would be copied, and the copy would forward past it.
class Stopped : public EnvWrapper {
 public:
  explicit Stopped(FaultEnv& faults) : EnvWrapper(static_cast<Env&>(faults)), faults_(faults) {}
  bool remove(const std::string& path) override {
    return faults_.dropped_writes() == 0 && EnvWrapper::remove(path);
  }
  bool replace(const std::string& from, const std::string& to) override {
    return faults_.dropped_writes() == 0 && EnvWrapper::replace(from, to);
  }

 private:
  FaultEnv& faults_;
};

class ScanRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.write_directory(
        {bulletin(10, "ALL", "Q2XYZ", "Radio news"), bulletin(11, "ALL", "Q2XYZ", "Weather")});
    // The marker exists, so the first write of a run is the mail import.
    make_keyword_file(bbs.dir, {{"Q1ABC", {"RADIO"}}}, "     5");
  }
  int run() {
    ChangeDir cd(bbs.dir);
    errors.str("");
    return run_scanner(console, errors);
  }
  // A run on a machine that stops after n writes; with a seed, every write
  // not yet flushed may then be lost as well.
  void run_stopped(long long n, unsigned seed) {
    FaultEnv faults(system_env());
    Stopped stopped(faults);
    ScopedEnv scoped(stopped);
    faults.crash_after_writes(static_cast<int>(n));
    run();
    if (seed > 0) {
      // The files are known by the paths the run used, from its folder.
      ChangeDir cd(bbs.dir);
      faults.lose_unsynced_writes(seed);
    }
  }
  Bbs bbs;
  std::ostringstream console;
  std::ostringstream errors;
};

TEST_F(ScanRun, RunsInProcess) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.str(), std::string(kBannerLine) + kHostLine);
  EXPECT_NE(bbs.mail_import().find("    10   1000 ALL    Q2XYZ  RADIO NEWS\r\n"),
            std::string::npos);
  EXPECT_EQ(marker_item(bbs.dir), "    11");
}

TEST_F(ScanRun, FailedMailWriteKeepsTheMarker) {
  const std::string before = "earlier message\r\n/EX\r\n\x1a";
  write_file(bbs.path("MAIL/MAIL.IN"), before);
  PathFaults faults(system_env(), "MAIL.IN", 1, false);
  {
    ScopedEnv scoped(faults);
    EXPECT_EQ(run(), 1);
  }
  EXPECT_EQ(errors.str(), "TALMERON: MAIL\\MAIL.IN: the report messages cannot be appended\n");
  EXPECT_EQ(bbs.mail_import(), before);
  EXPECT_EQ(marker_item(bbs.dir), "     5");

  // The next run reports the same bulletins.
  EXPECT_EQ(run(), 0);
  EXPECT_NE(bbs.mail_import().find("RADIO NEWS"), std::string::npos);
  EXPECT_EQ(bbs.mail_import().find('\x1a'), std::string::npos);
  EXPECT_EQ(marker_item(bbs.dir), "    11");
}

TEST_F(ScanRun, FailedMailCloseKeepsTheMarker) {
  FaultEnv faults(system_env());
  faults.fail_close("MAIL.IN");
  {
    ScopedEnv scoped(faults);
    EXPECT_EQ(run(), 1);
  }
  EXPECT_EQ(marker_item(bbs.dir), "     5");
}

TEST_F(ScanRun, FailedMailFlushKeepsTheMarker) {
  PathFaults faults(system_env(), "MAIL.IN", 0, true);
  {
    ScopedEnv scoped(faults);
    EXPECT_EQ(run(), 1);
  }
  EXPECT_EQ(errors.str(), "TALMERON: MAIL\\MAIL.IN: cannot be flushed to the disk\n");
  EXPECT_EQ(marker_item(bbs.dir), "     5");
  // The reports appended without their flush are taken back by the next
  // run and sent again, once.
  EXPECT_EQ(run(), 0);
  EXPECT_NE(errors.str().find("bytes of an append cut short removed"), std::string::npos);
  const std::string mail = bbs.mail_import();
  EXPECT_EQ(mail.find("RADIO NEWS"), mail.rfind("RADIO NEWS"));
  EXPECT_EQ(marker_item(bbs.dir), "    11");
}

// A run whose marker cannot be stored has appended its reports: it ends
// with status 1, and the next run takes them back before it sends the
// same reports again, so the BBS gets each message once.
TEST_F(ScanRun, FailedMarkerStoreEndsInStatus1) {
  PathFaults faults(system_env(), "TALMERON.fil", 1000, false);
  {
    ScopedEnv scoped(faults);
    EXPECT_EQ(run(), 1);
  }
  EXPECT_EQ(errors.str().rfind("TALMERON: TALMERON.fil: the marker cannot be stored: ", 0), 0u)
      << errors.str();
  const std::string lines = errors.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  const std::string once = bbs.mail_import();
  EXPECT_NE(once.find("RADIO NEWS"), std::string::npos);
  EXPECT_EQ(marker_item(bbs.dir), "     5");
  EXPECT_TRUE(test::file_exists(bbs.path(kJournalFileName)));

  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bbs.mail_import(), once);
  EXPECT_EQ(marker_item(bbs.dir), "    11");
  EXPECT_FALSE(test::file_exists(bbs.path(kJournalFileName)));
}

// Memory that runs out anywhere in a run ends it with status 1 and a reason,
// never with an uncaught exception; the marker stays.
TEST_F(ScanRun, OutOfMemoryEndsInStatus1) {
  class NoMemory : public EnvWrapper {
   public:
    using EnvWrapper::EnvWrapper;
    std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
      if (path.find("DIRMES.SYS") != std::string::npos) throw std::bad_alloc();
      return EnvWrapper::open(path, access, why);
    }
  } no_memory(system_env());
  {
    ScopedEnv scoped(no_memory);
    EXPECT_EQ(run(), 1);
  }
  EXPECT_EQ(errors.str(), "TALMERON: out of memory\n");
  EXPECT_EQ(marker_item(bbs.dir), "     5");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(marker_item(bbs.dir), "    11");
}

// A marker that is missing and cannot be added ends the run before any user
// is scanned: no report is sent that the marker could not account for.
TEST_F(ScanRun, MarkerThatCannotBeCreatedEndsInStatus1) {
  std::remove(bbs.path("TALMERON.fil").c_str());
  make_keyword_file(bbs.dir, {{"Q1ABC", {"RADIO"}}, {"Q2XYZ", {"WEATHER"}}});
  const std::string before = test::read_file(bbs.path("TALMERON.fil"));
  PathFaults faults(system_env(), "TALMERON.fil", 1000, false);
  {
    ScopedEnv scoped(faults);
    EXPECT_EQ(run(), 1);
  }
  EXPECT_EQ(errors.str().rfind("TALMERON: TALMERON.fil: the marker cannot be created: ", 0), 0u)
      << errors.str();
  EXPECT_EQ(bbs.has_mail_import() ? bbs.mail_import() : "", "");
  EXPECT_EQ(test::read_file(bbs.path("TALMERON.fil")), before);
  // Once the file takes writes again, both users get their reports.
  EXPECT_EQ(run(), 0);
  EXPECT_NE(bbs.mail_import().find("SP Q1ABC"), std::string::npos);
  EXPECT_NE(bbs.mail_import().find("SP Q2XYZ"), std::string::npos);
}

// The machine stops after any number of writes of a run; with a seed, every
// write not yet flushed may then be lost as well. Whatever is left: when
// the marker has moved, the reports it covers are in the mail import file;
// and the next run leaves the mail import file with whole messages that
// hold the report once: the marker is flushed before the journal goes.
TEST_F(ScanRun, StopOrPowerLossNeverLeavesTheMarkerWithoutItsReports) {
  const std::string before = "earlier message\r\n/EX\r\n\x1a";
  long long writes = 0;
  {
    write_file(bbs.path("MAIL/MAIL.IN"), before);
    FaultEnv counting(system_env());
    ScopedEnv scoped(counting);
    ASSERT_EQ(run(), 0);
    writes = counting.writes();
  }
  ASSERT_GT(writes, 3);
  for (long long n = 0; n <= writes; ++n) {
    for (unsigned seed : {0u, 1u, 2u, 3u, 4u}) {
      const std::string at =
          "stop after " + std::to_string(n) + " writes, seed " + std::to_string(seed);
      write_file(bbs.path("MAIL/MAIL.IN"), before);
      std::remove(bbs.path(kJournalFileName).c_str());
      std::remove(bbs.path("TALMERON.fil").c_str());
      make_keyword_file(bbs.dir, {{"Q1ABC", {"RADIO"}}}, "     5");
      run_stopped(n, seed);
      const std::string mail = bbs.mail_import();
      if (marker_item(bbs.dir) == "    11") {
        EXPECT_NE(mail.find("RADIO NEWS"), std::string::npos) << at;
      }
      EXPECT_EQ(run(), 0) << at << ": " << errors.str();
      const std::string after = bbs.mail_import();
      EXPECT_EQ(after.rfind(before.substr(0, before.size() - 1), 0), 0u) << at;
      EXPECT_NE(after.find("RADIO NEWS"), std::string::npos) << at;
      EXPECT_EQ(after.find("RADIO NEWS"), after.rfind("RADIO NEWS")) << at;
      EXPECT_EQ(after.substr(after.size() - 5), "/EX\r\n") << at;
      EXPECT_EQ(marker_item(bbs.dir), "    11") << at;
    }
  }
}

// Counts, per file name (the path's last part), the files opened or
// created, the bytes written and the flushes, and the folder flushes.
class FileUse : public EnvWrapper {
 public:
  struct Use {
    int opens = 0;
    long long bytes = 0;
    int syncs = 0;
  };
  using EnvWrapper::EnvWrapper;
  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
    return wrap(path, EnvWrapper::open(path, access, why));
  }
  std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override {
    return wrap(path, EnvWrapper::create(path, why));
  }
  std::unique_ptr<File> open_or_create(const std::string& path, OpenFailure* why) override {
    return wrap(path, EnvWrapper::open_or_create(path, why));
  }
  bool sync_folder(const std::string& path) override {
    ++folder_syncs;
    return EnvWrapper::sync_folder(path);
  }
  Use of(const std::string& name) const {
    auto it = uses.find(name);
    return it == uses.end() ? Use{} : it->second;
  }
  std::map<std::string, Use> uses;
  int folder_syncs = 0;

 private:
  class Counted : public FileWrapper {
   public:
    Counted(std::unique_ptr<File> base, Use& use) : FileWrapper(std::move(base)), use_(use) {}
    bool write_at(long long pos, std::span<const char> data) override {
      use_.bytes += static_cast<long long>(data.size());
      return FileWrapper::write_at(pos, data);
    }
    bool sync() override {
      ++use_.syncs;
      return FileWrapper::sync();
    }

   private:
    Use& use_;
  };
  std::unique_ptr<File> wrap(const std::string& path, std::unique_ptr<File> f) {
    if (!f) return f;
    Use& use = uses[path.substr(path.find_last_of("/\\") + 1)];
    ++use.opens;
    return std::make_unique<Counted>(std::move(f), use);
  }
};

// The keyword file with many users, made without the flushes that would
// make it durable (a flush per user would take seconds).
void make_many_users(const std::string& dir, int count) {
  NoFlushEnv no_flush;
  std::vector<test::User> users;
  for (int i = 0; i < count; ++i) users.push_back({"Q" + std::to_string(1000 + i), {"RADIO"}});
  std::remove((dir + "/TALMERON.fil").c_str());
  ScopedEnv scoped(no_flush);
  make_keyword_file(dir, users, "     5");
}

// A report text far larger than what is held in memory goes into the
// journal once, as it is produced: no spool file, no second copy, one flush
// of the journal and one of the mail import file.
TEST_F(ScanRun, LargeReportTextIsWrittenOnceIntoTheJournal) {
  make_many_users(bbs.dir, 800);
  write_file(bbs.path(kSpoolFileName), "left by a stopped run");
  FileUse use(system_env());
  {
    ScopedEnv scoped(use);
    ASSERT_EQ(run(), 0) << errors.str();
  }
  // The text is recorded as it is appended, CR LF line ends and all.
  const long long text = static_cast<long long>(bbs.mail_import().size());
  ASSERT_GT(text, 2 * 64 * 1024);
  const FileUse::Use journal = use.of(kJournalFileName);
  EXPECT_EQ(journal.opens, 2);  // written, then read for the append
  EXPECT_GE(journal.bytes, text);
  EXPECT_LT(journal.bytes, text + 1024);  // its head twice, the text once
  EXPECT_EQ(journal.syncs, 1);
  EXPECT_EQ(use.of("MAIL.IN").syncs, 1);
  EXPECT_EQ(use.folder_syncs, 1);  // the journal's folder
  EXPECT_EQ(use.of(kSpoolFileName).opens, 0);
  EXPECT_FALSE(test::file_exists(bbs.path(kSpoolFileName)));
  EXPECT_FALSE(test::file_exists(bbs.path(kJournalFileName)));
  EXPECT_EQ(marker_item(bbs.dir), "    11");
}

// A journal that cannot be made, written or flushed while a large report
// text goes into it ends the run with status 1 and one line naming it:
// nothing is appended, the marker stays, no journal is left, and the next
// run sends the reports.
TEST_F(ScanRun, FailedJournalKeepsTheMarker) {
  class NoJournal : public EnvWrapper {
   public:
    using EnvWrapper::EnvWrapper;
    std::unique_ptr<File> create(const std::string& path, OpenFailure* why) override {
      if (path.find(kJournalFileName) != std::string::npos) return nullptr;
      return EnvWrapper::create(path, why);
    }
  } no_journal(system_env());
  PathFaults head_fails(system_env(), kJournalFileName, 1, false);
  FaultEnv text_fails(system_env());
  text_fails.fail_write(2);  // the first piece of text behind the journal's head
  PathFaults flush_fails(system_env(), kJournalFileName, 0, true);
  struct Case {
    const char* name;
    Env& faults;
    const char* line;
  } cases[] = {
      {"NotCreated", no_journal, "TALMERON: TALMERON.JNL: cannot be created\n"},
      {"HeadNotWritten", head_fails, "TALMERON: TALMERON.JNL: cannot be written\n"},
      {"TextNotWritten", text_fails, "TALMERON: TALMERON.JNL: cannot be written\n"},
      {"NotFlushed", flush_fails, "TALMERON: TALMERON.JNL: cannot be made durable\n"},
  };
  make_many_users(bbs.dir, 800);
  const std::string keyword_file = test::read_file(bbs.path("TALMERON.fil"));
  const std::string before = "earlier message\r\n/EX\r\n\x1a";
  for (const Case& c : cases) {
    write_file(bbs.path("MAIL/MAIL.IN"), before);
    write_file(bbs.path("TALMERON.fil"), keyword_file);
    {
      ScopedEnv scoped(c.faults);
      EXPECT_EQ(run(), 1) << c.name;
    }
    EXPECT_EQ(errors.str(), c.line) << c.name;
    EXPECT_TRUE(bbs.mail_import() == before) << c.name;
    EXPECT_EQ(marker_item(bbs.dir), "     5") << c.name;
    EXPECT_FALSE(test::file_exists(bbs.path(kJournalFileName))) << c.name;
    EXPECT_EQ(run(), 0) << c.name << ": " << errors.str();
    EXPECT_EQ(errors.str(), "") << c.name;
    EXPECT_NE(bbs.mail_import().find("SP Q1799 "), std::string::npos) << c.name;
    EXPECT_EQ(marker_item(bbs.dir), "    11") << c.name;
  }
}

// A run that has no report text at all makes no journal, and flushes
// nothing but the keyword file.
TEST_F(ScanRun, RunWithoutReportTextMakesNoJournal) {
  struct Case {
    const char* name;
    std::vector<test::User> users;
    bool skip_empty;
  } cases[] = {
      {"NoUserHasKeywords", {{"Q1ABC", {}}, {"Q2XYZ", {}}}, false},
      {"NoMessageForUsersWithoutMatches", {{"Q1ABC", {"SATELLITE"}}}, true},
  };
  for (const Case& c : cases) {
    std::remove(bbs.path("TALMERON.fil").c_str());
    make_keyword_file(bbs.dir, c.users, "     5");
    FileUse use(system_env());
    ScanOptions options;
    options.shape.skip_empty = c.skip_empty;
    {
      ScopedEnv scoped(use);
      ChangeDir cd(bbs.dir);
      ASSERT_EQ(run_scanner(console, errors, options), 0) << c.name;
    }
    EXPECT_EQ(use.of(kJournalFileName).opens, 0) << c.name;
    // Only the keyword file, which holds the marker, is flushed.
    EXPECT_EQ(use.folder_syncs, 0) << c.name;
    for (const auto& [name, file] : use.uses) {
      if (name == "TALMERON.fil") continue;
      EXPECT_EQ(file.syncs, 0) << c.name << ": " << name;
    }
    EXPECT_EQ(use.of("MAIL.IN").bytes, 0) << c.name;
    EXPECT_EQ(use.of("MAIL.IN").syncs, 0) << c.name;
    EXPECT_FALSE(test::file_exists(bbs.path(kJournalFileName))) << c.name;
    EXPECT_EQ(bbs.has_mail_import() ? bbs.mail_import() : "", "") << c.name;
  }
}

// The machine stops, or loses power, at any write of a run whose report
// text goes into the journal while the users are scanned: the next run
// leaves the mail import file with every user's report exactly once.
TEST_F(ScanRun, StopDuringALargeReportLeavesEveryReportOnce) {
  constexpr int kUsers = 400;
  make_many_users(bbs.dir, kUsers);
  const std::string keyword_file = test::read_file(bbs.path("TALMERON.fil"));
  const std::string before = "earlier message\r\n/EX\r\n\x1a";
  auto reset = [&] {
    write_file(bbs.path("MAIL/MAIL.IN"), before);
    std::remove(bbs.path(kJournalFileName).c_str());
    write_file(bbs.path("TALMERON.fil"), keyword_file);
  };
  reset();
  long long writes = 0;
  {
    FaultEnv counting(system_env());
    ScopedEnv scoped(counting);
    ASSERT_EQ(run(), 0);
    writes = counting.writes();
  }
  ASSERT_GT(writes, 6);
  for (long long n = 0; n <= writes; ++n) {
    for (unsigned seed : {0u, 1u, 2u}) {
      const std::string at =
          "stop after " + std::to_string(n) + " writes, seed " + std::to_string(seed);
      reset();
      run_stopped(n, seed);
      ASSERT_EQ(run(), 0) << at << ": " << errors.str();
      const std::string mail = bbs.mail_import();
      ASSERT_EQ(mail.rfind(before.substr(0, before.size() - 1), 0), 0u) << at;
      ASSERT_EQ(mail.substr(mail.size() - 5), "/EX\r\n") << at;
      // Whole messages only, and each user's report of the new bulletins
      // once; a run after one that stored its marker sends each user a
      // message without bulletins as well.
      std::map<std::string, int> reported;  // per callsign
      for (size_t p = before.size() - 1; p < mail.size();) {
        const size_t end = mail.find("\r\n/EX\r\n", p);
        ASSERT_NE(end, std::string::npos) << at << ": torn at " << p;
        const std::string message = mail.substr(p, end - p);
        ASSERT_EQ(message.rfind("SP ", 0), 0u) << at << ": " << message;
        ASSERT_EQ(message.find("SP ", 1), std::string::npos) << at << ": " << message;
        if (message.find("RADIO NEWS") != std::string::npos) {
          ++reported[message.substr(3, message.find(' ', 3) - 3)];
        }
        p = end + 7;
      }
      EXPECT_EQ(reported.size(), static_cast<size_t>(kUsers)) << at;
      EXPECT_TRUE(std::all_of(reported.begin(), reported.end(), [](const auto& m) {
        return m.second == 1;
      })) << at;
      EXPECT_EQ(std::count(mail.begin(), mail.end(), '\x1a'), 0) << at;
      EXPECT_EQ(marker_item(bbs.dir), "    11") << at;
    }
  }
}

}  // namespace
}  // namespace talm
