// The shared scan against the per-user walk, which stays here as the
// reference: whole runs on two copies of one random BBS, one scanned user
// by user (each user's own walk of the directory, as the scanner once did)
// and one by the shared scan, must leave the same bytes in the mail import
// file and in the keyword file. Also: a directory that grows while the scan
// runs, and report texts large enough to go through the spool file.
#include "scanner/shared_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "kwfile/marker.h"
#include "kwfile/schema.h"
#include "platform/env_wrapper.h"
#include "recfile/recfile.h"
#include "scanner/directory_walk.h"
#include "scanner/report.h"
#include "scanner/scan_run.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::Bbs;
using test::bulletin;
using test::ChangeDir;
using test::file_exists;
using test::make_keyword_file;
using test::marker_item;
using test::read_file;
using test::User;
using test::write_file;

// The per-user walk: every user with keywords walks the directory on its
// own, from the search for the marker to the end, reading message files
// afresh.
void per_user_scan(ScanState& state) {
  for (const ScanUser& user : state.users) {
    WalkResult walk = walk_directory(state.config.dirmes_path, state.config.mail_prefix, state.last,
                                     user.keywords, state.new_last);
    if (!walk.opened) {
      state.directory_failed = true;
      return;
    }
    state.spool->write(report_message(user.callsign, state.config.bbs_call, walk.matches));
  }
}

// One BBS as data, to be written into several folders.
struct BbsContent {
  std::vector<User> users;
  std::optional<std::string> marker;
  std::optional<std::vector<DirRecord>> directory;  // none: no DIRMES.SYS
  std::vector<std::pair<uint32_t, std::string>> messages;
  std::string directory_tail;  // bytes after the last whole record

  void write_to(Bbs& bbs) const {
    if (directory) {
      write_file(bbs.path("SYSTEM/DIRMES.SYS"), test::directory_bytes(*directory) + directory_tail);
    }
    for (const auto& [number, text] : messages) bbs.write_message(number, text);
    make_keyword_file(bbs.dir, users, marker);
  }
};

struct RunOutcome {
  int status;
  std::string console;
  std::string mail_import;
  std::string keyword_file;
};

RunOutcome run(const Bbs& bbs, void (*scan)(ScanState&)) {
  std::ostringstream console;
  int status;
  {
    ChangeDir cd(bbs.dir);
    std::ostringstream errors;
    status = run_scanner(console, errors, {}, scan);
  }
  return {status, console.str(), bbs.has_mail_import() ? bbs.mail_import() : "(none)",
          read_file(bbs.path("TALMERON.fil"))};
}

// A random BBS in which keywords are shared, nested and substrings of each
// other, hold lower-case letters and odd bytes, and meet addressees,
// subjects and message texts, with forwarding headers, NULs, CR, Ctrl-Z,
// missing and empty message files, every type and status, and the marker
// anywhere.
BbsContent random_bbs(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto chance = [&](int percent) { return static_cast<int>(pick(100)) < percent; };
  const std::vector<std::string> words = {
      "RADIO", "RAD",       "ADIO", "DIO",       "radio", "Radio",
      "DX",    "D",         "SAT",  "SATELLITE", "R:",    "R",
      "A B",   "\xe9T\xe9", "ALL",  "a\rb",      "A\rB",  "VERY LONG KEYWORD ITEM"};
  const std::vector<std::string> callsigns = {"Q1ABC",  "Q2XYZ",  "Q3DEF", "Q4G",    "0LOW",
                                              "Q5ABCD", "QQQQQQ", "Q6H",   "111112", "Q7Z"};

  BbsContent bbs;
  std::vector<std::string> calls = callsigns;
  std::shuffle(calls.begin(), calls.end(), rng);
  for (size_t u = 0, n = pick(7); u < n; ++u) {
    User user{calls[u], {}};
    for (size_t k = 0, m = pick(5); k < m; ++k) user.keywords.push_back(words[pick(words.size())]);
    if (chance(10)) user.keywords.push_back(std::string("X\0Y", 3));
    bbs.users.push_back(user);
  }

  auto text_of = [&](size_t max_parts) {
    static const std::vector<std::string> parts = {"radio",
                                                   "rad",
                                                   "io",
                                                   "dx ",
                                                   "sat",
                                                   "ellite",
                                                   " ",
                                                   "\n",
                                                   "\r\n",
                                                   "R:",
                                                   "R",
                                                   ":",
                                                   "\xe9t\xe9",
                                                   std::string(1, '\0'),
                                                   "all",
                                                   "a\rb",
                                                   "x\0y",
                                                   "\x1a",
                                                   "very long keyword item"};
    std::string t;
    for (size_t n = pick(max_parts + 1); n > 0; --n) t += parts[pick(parts.size())];
    return t;
  };

  if (!chance(5)) {
    std::vector<DirRecord> records;
    uint32_t number = static_cast<uint32_t>(pick(5));
    for (size_t r = 0, n = pick(25); r < n; ++r) {
      number += 1 + static_cast<uint32_t>(pick(3));
      const char types[] = {'B', 'B', 'B', 'B', 'b', 'P', 'T'};
      const char statuses[] = {'N', 'N', 'N', 'K', 'A', 'k', 'Y', ' '};
      std::string to = chance(40) ? words[pick(words.size())] : "ALL";
      std::string subject = text_of(6);
      subject = subject.substr(0, subject.find('\0'));
      records.push_back(bulletin(number, to, "Q9SYS", subject, types[pick(7)], statuses[pick(8)],
                                 static_cast<uint32_t>(pick(5000))));
      if (chance(80)) bbs.messages.emplace_back(number, chance(10) ? "" : text_of(30));
    }
    bbs.directory = records;
    if (chance(10)) bbs.directory_tail = std::string(1 + pick(193), 'z');
    const uint32_t top = number + 3;
    if (chance(80))
      bbs.marker = chance(5) ? "none" : format_marker(static_cast<uint32_t>(pick(top)));
  }
  return bbs;
}

// The shared scan with a given number of search threads, whatever the
// machine has.
template <unsigned kThreads>
void scan_on_threads(ScanState& state) {
  if (state.users.empty()) return;
  if (!shared_scan(state.config, state.last, state.users, state.new_last, *state.spool, state.shape,
                   &state.counts, kThreads)) {
    state.directory_failed = true;
  }
}

TEST(SharedScan, GivesThePerUserWalksBytesOnRandomBbses) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    BbsContent content = random_bbs(seed);
    Bbs per_user;
    content.write_to(per_user);
    RunOutcome want = run(per_user, per_user_scan);
    // As the program runs it, and, seed by seed in turn, with every file
    // searched in the walking thread or with three search threads.
    for (void (*scan)(ScanState&) :
         {scan_users, seed % 2 ? scan_on_threads<3> : scan_on_threads<0>}) {
      Bbs shared;
      content.write_to(shared);
      RunOutcome got = run(shared, scan);
      ASSERT_EQ(got.status, want.status) << "seed " << seed;
      ASSERT_EQ(got.console, want.console) << "seed " << seed;
      ASSERT_EQ(got.mail_import, want.mail_import) << "seed " << seed;
      ASSERT_EQ(got.keyword_file, want.keyword_file) << "seed " << seed;
      EXPECT_FALSE(file_exists(shared.path(kSpoolFileName)));
    }
  }
}

// Many users and bulletins: a report text far larger than what the spool
// keeps in memory, so that it goes through the spool file.
TEST(SharedScan, LargeReportsGoThroughTheSpoolFile) {
  BbsContent content;
  std::vector<DirRecord> records;
  for (uint32_t n = 1; n <= 400; ++n) {
    records.push_back(
        bulletin(n, n % 7 ? "ALL" : "DX", "Q9SYS", "Bulletin about radio " + std::to_string(n)));
    content.messages.emplace_back(n, "R:header\nSome satellite news " + std::to_string(n) + "\n");
  }
  content.directory = records;
  for (int u = 0; u < 60; ++u) {
    content.users.push_back(
        {"Q" + std::to_string(1000 + u), {u % 2 ? "RADIO" : "SATELLITE", "DX"}});
  }
  Bbs per_user, shared;
  content.write_to(per_user);
  content.write_to(shared);
  RunOutcome want = run(per_user, per_user_scan);
  // More bulletins than the search threads hold at once.
  RunOutcome got = run(shared, scan_on_threads<3>);
  EXPECT_EQ(got.status, 0);
  EXPECT_GT(got.mail_import.size(), size_t{1} << 20);
  // Compared whole, without printing a megabyte when they differ.
  EXPECT_TRUE(got.mail_import == want.mail_import);
  EXPECT_EQ(got.keyword_file, want.keyword_file);
  EXPECT_FALSE(file_exists(shared.path(kSpoolFileName)));
}

// An Env under which the BBS appends bulletins to DIRMES.SYS at the k-th
// call that opens a file or reads the directory, as a BBS that goes on
// working during the scan would.
class GrowingEnv : public EnvWrapper {
 public:
  GrowingEnv(const Bbs& bbs, std::vector<DirRecord> later, int at)
      : EnvWrapper(system_env()), bbs_(bbs), later_(std::move(later)), at_(at) {}

  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
    tick();
    std::unique_ptr<File> f = EnvWrapper::open(path, access, why);
    if (f && path.find("DIRMES.SYS") != std::string::npos) {
      return std::make_unique<Directory>(std::move(f), *this);
    }
    return f;
  }
  bool grew() const { return calls_ >= at_; }

 private:
  class Directory : public FileWrapper {
   public:
    Directory(std::unique_ptr<File> f, GrowingEnv& env) : FileWrapper(std::move(f)), env_(env) {}
    long long read_at(long long pos, std::span<char> out) override {
      env_.tick();
      return FileWrapper::read_at(pos, out);
    }

   private:
    GrowingEnv& env_;
  };

  void tick() {
    if (++calls_ == at_) const_cast<Bbs&>(bbs_).append_directory(later_);
  }

  const Bbs& bbs_;
  std::vector<DirRecord> later_;
  int at_;
  int calls_ = 0;
};

// Whatever moment the directory grows at, every user is tested against the
// same records and the marker names the last of them, so over two runs
// every user gets every matching bulletin exactly once.
TEST(SharedScan, DirectoryGrowingDuringTheRunLosesNoBulletin) {
  const std::vector<DirRecord> first = {bulletin(10, "ALL", "A", "radio one"),
                                        bulletin(11, "ALL", "A", "other")};
  const std::vector<DirRecord> later = {bulletin(12, "ALL", "A", "radio two"),
                                        bulletin(13, "ALL", "A", "other")};
  bool grew_inside_the_walk = false;
  for (int at = 1; at <= 12; ++at) {
    Bbs bbs;
    bbs.write_directory(first);
    bbs.write_message(11, "radio in the text\n");
    bbs.write_message(13, "radio in the text\n");
    make_keyword_file(bbs.dir, {{"Q1ABC", {"RADIO"}}, {"Q2XYZ", {"RADIO"}}, {"Q3DEF", {"RADIO"}}},
                      "     0");
    GrowingEnv growing(bbs, later, at);
    RunOutcome one;
    {
      ScopedEnv scoped(growing);
      one = run(bbs, scan_users);
    }
    if (!growing.grew()) bbs.append_directory(later);
    const std::string marker = *marker_item(bbs.dir);
    RunOutcome two = run(bbs, scan_users);
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(two.status, 0);
    EXPECT_EQ(*marker_item(bbs.dir), "    13");

    // Each run's three reports list the same bulletins.
    const std::string mail = two.mail_import;
    for (const char* table_line :
         {"    10   1000 ALL    A      RADIO ONE", "    11   1000 ALL    A      OTHER",
          "    12   1000 ALL    A      RADIO TWO", "    13   1000 ALL    A      OTHER"}) {
      size_t count = 0;
      for (size_t at_byte = mail.find(table_line); at_byte != std::string::npos;
           at_byte = mail.find(table_line, at_byte + 1)) {
        ++count;
      }
      EXPECT_EQ(count, 3u) << table_line << " growing at call " << at;
    }
    if (marker == "    13") grew_inside_the_walk = true;
  }
  EXPECT_TRUE(grew_inside_the_walk);  // some moment fell inside the walk
}

TEST(SharedScan, SpoolThatCannotBeMadeKeepsTheTextInMemory) {
  ReportSpool spool("NOFOLDER/TALMERON.SPL", 4);
  spool.write("SP Q1ABC < Q9BBS\n");
  spool.write("/EX\n");
  EXPECT_TRUE(spool.ok());
  EXPECT_TRUE(spool.in_memory());
  std::string text(64, '\0');
  TextPieces pieces = spool.reader();
  long long n = pieces(text);
  EXPECT_EQ(text.substr(0, static_cast<size_t>(n)), "SP Q1ABC < Q9BBS\n/EX\n");
  EXPECT_EQ(pieces(text), 0);
}

}  // namespace
}  // namespace talm
