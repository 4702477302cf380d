// The kill test: the scanner and the keyword tools are killed at random
// moments over a keyword file of a few hundred users, while each scan
// appends megabytes of report text. After every kill the keyword file opens
// and passes the trie checker and holds every change a tool confirmed; and
// once the next scan has run, the mail import file holds whole messages
// only, and every bulletin up to the stored marker is in every user's
// reports. The rounds are bounded by a time budget, so the test ends in
// time under the sanitizers too. A second test times its kill to land
// inside the append of a report text of over 10 MB.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "recfile/checker.h"
#include "recfile/recfile.h"
#include "scanner/tests/fixture.h"
#include "testsupport/run_program.h"

namespace talm {
namespace {

using test::Bbs;
using test::bulletin;
using test::ChangeDir;
using test::make_keyword_file;
using test::User;
using Clock = std::chrono::steady_clock;

constexpr int kReportUsers = 300;
constexpr int kToolUsers = 12;
constexpr uint32_t kBulletinsPerRound = 240;

std::string report_call(int i) { return "Q" + std::to_string(100 + i); }
std::string tool_call(int i) { return "T" + std::to_string(10 + i); }

// Parses the mail import file into messages. Fails the test on anything
// that is not a whole message: a header "SP call < bbs", lines, "/EX".
std::vector<std::pair<std::string, std::string>> whole_messages(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> messages;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n/EX\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "torn message at byte " << at << " of " << bytes.size() << ": "
                    << bytes.substr(at, 80);
      break;
    }
    std::string message = bytes.substr(at, end + 2 - at);
    if (message.rfind("SP ", 0) != 0) {
      ADD_FAILURE() << "message without its SP line at byte " << at << ": "
                    << message.substr(0, 80);
    }
    // A header inside a message means a torn one was appended to.
    if (message.find("\r\nSP ") != std::string::npos) {
      ADD_FAILURE() << "two headers in one message at byte " << at;
    }
    size_t call_end = message.find(' ', 3);
    messages.emplace_back(message.substr(3, call_end - 3), message);
    at = end + 7;
  }
  return messages;
}

// The bulletin numbers listed in a message's table.
std::set<uint32_t> listed(const std::string& message) {
  std::set<uint32_t> numbers;
  std::istringstream lines(message);
  std::string line;
  bool table = false;
  while (std::getline(lines, line)) {
    if (line.rfind("------", 0) == 0) {
      table = true;
    } else if (table && line.size() > 6 && line[0] != '\r') {
      const std::string field = line.substr(0, 6);
      if (field.find_first_not_of(" 0123456789") != std::string::npos ||
          field.find_first_of("0123456789") == std::string::npos) {
        ADD_FAILURE() << "garbled table line: " << line;
        continue;
      }
      numbers.insert(static_cast<uint32_t>(std::stoul(field)));
    } else {
      table = false;
    }
  }
  return numbers;
}

enum class Known { kPresent, kAbsent, kUnknown };

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_users();
    add_bulletins();
  }

  // The keyword file as the test starts it, with the marker at 0.
  void make_users() {
    std::remove(bbs.path("TALMERON.fil").c_str());
    std::vector<User> users;
    for (int i = 0; i < kReportUsers; ++i) users.push_back({report_call(i), {"NEWS"}});
    for (int i = 0; i < kToolUsers; ++i) users.push_back({tool_call(i), {"START"}});
    make_keyword_file(bbs.dir, users, "     0");
    for (int i = 0; i < kToolUsers; ++i) known[{tool_call(i), "START"}] = Known::kPresent;
  }

  void add_bulletins() {
    std::vector<DirRecord> records;
    for (uint32_t k = 0; k < kBulletinsPerRound; ++k) {
      ++last_bulletin;
      records.push_back(
          bulletin(last_bulletin, "ALL", "Q2XYZ", "news item " + std::to_string(last_bulletin)));
    }
    if (last_bulletin == kBulletinsPerRound) {
      bbs.write_directory(records);
    } else {
      bbs.append_directory(records);
    }
  }

  // The checks right after a kill, before any other program runs.
  void check_keyword_file(int round) {
    ChangeDir cd(bbs.dir);
    int handle = rf_open("TALMERON", 0, 0);
    ASSERT_GT(handle, 0) << "round " << round << " rf_errno " << rf_errno;
    rf::TrieCheck check = rf::check_tries(handle);
    EXPECT_TRUE(check.ok) << "round " << round << ": " << check.problem;
    rf_close(handle);
    for (const auto& [key, state] : known) {
      if (state == Known::kUnknown) continue;
      std::optional<std::vector<std::string>> words = stored_keywords(key.first);
      bool present = words && std::find(words->begin(), words->end(), key.second) != words->end();
      EXPECT_EQ(present, state == Known::kPresent)
          << "round " << round << ": " << key.first << " " << key.second;
    }
  }

  // The checks after the scan that follows a kill. The host then takes the
  // messages, as it does between runs: what they listed is kept here.
  void check_reports(int round) {
    std::optional<std::string> item = test::marker_item(bbs.dir);
    ASSERT_TRUE(item);
    uint32_t marker = static_cast<uint32_t>(std::stoul(*item));
    for (const auto& [call, message] : whole_messages(bbs.mail_import())) {
      std::set<uint32_t> numbers = listed(message);
      reported[call].insert(numbers.begin(), numbers.end());
    }
    test::write_file(bbs.path("MAIL/MAIL.IN"), "");
    for (int i = 0; i < kReportUsers; ++i) {
      const std::set<uint32_t>& numbers = reported[report_call(i)];
      // Record 1 on: the first walk starts there. What earlier rounds
      // checked stays reported.
      for (uint32_t b = checked_up_to + 1; b <= marker; ++b) {
        if (!numbers.count(b)) {
          ADD_FAILURE() << "round " << round << ": bulletin " << b << " up to the marker " << marker
                        << " never reported to " << report_call(i);
          return;
        }
      }
    }
    checked_up_to = std::max(checked_up_to, marker);
  }

  // Starts a few tools on the tool users' words.
  std::vector<std::pair<RunningProgram, std::pair<std::string, std::string>>> start_tools(
      int count, std::vector<bool>& adds) {
    std::vector<std::pair<RunningProgram, std::pair<std::string, std::string>>> tools;
    for (int t = 0; t < count; ++t) {
      std::string call = tool_call(static_cast<int>(random() % kToolUsers));
      std::string word = "W" + std::to_string(random() % 6);
      bool add = random() % 2 == 0;
      adds.push_back(add);
      tools.emplace_back(
          start_program(add ? TALMPUT_EXE : TALMCUT_EXE, bbs.dir, {call, "x", "x", "x", word}),
          std::make_pair(call, word));
    }
    return tools;
  }

  Bbs bbs;
  std::mt19937 random{20261220};
  uint32_t last_bulletin = 0;
  std::map<std::pair<std::string, std::string>, Known> known;
  std::map<std::string, std::set<uint32_t>> reported;
  uint32_t checked_up_to = 0;
};

TEST_F(KillTest, KillsAtRandomMomentsLoseNothing) {
  // Under the sanitizers every run is slower, and fewer rounds fit.
  const auto budget = std::chrono::seconds(15);
  // One scan run undisturbed, to learn how long a run takes here.
  Clock::time_point start = Clock::now();
  ProgramResult first = run_program(TALMERON_EXE, bbs.dir, {});
  ASSERT_EQ(first.status, 0) << first.err;
  const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  ASSERT_GT(bbs.mail_import().size(), 2u << 20) << "several megabytes of report text per run";
  check_reports(0);

  const Clock::time_point end = Clock::now() + budget;
  int rounds = 0;
  int killed_scans = 0;
  int torn_appends = 0;  // kills inside the append, undone by the next run
  int killed_tools = 0;
  while (Clock::now() < end && rounds < 200) {
    ++rounds;
    add_bulletins();
    RunningProgram scan = start_program(TALMERON_EXE, bbs.dir, {});
    std::vector<bool> adds;
    auto tools = start_tools(4, adds);
    // A tool runs for a few milliseconds, a scan for many more: each gets
    // its own moment, so that kills land all through both.
    const auto scan_kill = std::chrono::microseconds(random() % (run_time.count() + 1));
    const auto tool_kill = std::chrono::microseconds(random() % 8000);
    const Clock::time_point started = Clock::now();
    std::this_thread::sleep_for(std::min(scan_kill, tool_kill));
    if (tool_kill <= scan_kill) {
      for (auto& tool : tools) tool.first.kill(SIGKILL);
      std::this_thread::sleep_until(started + scan_kill);
      scan.kill(SIGKILL);
    } else {
      scan.kill(SIGKILL);
      std::this_thread::sleep_until(started + tool_kill);
      for (auto& tool : tools) tool.first.kill(SIGKILL);
    }
    ProgramResult scanned = scan.wait();
    if (scanned.signal == SIGKILL) ++killed_scans;
    // Tools of one round on the same word of the same user ran in an order
    // nobody knows: only when they all did the same is the outcome known.
    std::map<std::pair<std::string, std::string>, std::set<int>> outcomes;
    for (size_t t = 0; t < tools.size(); ++t) {
      ProgramResult r = tools[t].first.wait();
      if (r.signal == SIGKILL) ++killed_tools;
      const std::string word = tools[t].second.second;
      std::set<int>& seen = outcomes[tools[t].second];
      if (r.out.find(word + (adds[t] ? " added to" : " deleted from")) != std::string::npos) {
        // Confirmed to the caller, even when the kill came right after.
        seen.insert(static_cast<int>(adds[t] ? Known::kPresent : Known::kAbsent));
      } else if (r.signal != 0) {
        seen.insert(static_cast<int>(Known::kUnknown));
      } else if (r.out.find("*** Error") != std::string::npos) {
        // The tool changed nothing.
      } else {
        // Added or already there; deleted or not there.
        seen.insert(static_cast<int>(adds[t] ? Known::kPresent : Known::kAbsent));
      }
    }
    for (const auto& [key, seen] : outcomes) {
      if (seen.size() == 1) {
        known[key] = static_cast<Known>(*seen.begin());
      } else if (seen.size() > 1) {
        known[key] = Known::kUnknown;
      }
    }
    check_keyword_file(rounds);
    ProgramResult next = run_program(TALMERON_EXE, bbs.dir, {});
    ASSERT_EQ(next.status, 0) << "round " << rounds << ": " << next.err;
    if (next.err.find("append cut short removed") != std::string::npos) ++torn_appends;
    check_reports(rounds);
    if (HasFailure()) break;
  }
  EXPECT_GE(rounds, 3);
  EXPECT_GT(killed_scans, 0);
  RecordProperty("rounds", rounds);
  RecordProperty("killed_scans", killed_scans);
  RecordProperty("torn_appends", torn_appends);
  RecordProperty("killed_tools", killed_tools);
}

// A kill timed to land inside the append itself: the scan is killed as soon
// as the mail import file starts to grow, so that it holds a torn message.
// The next run takes the torn part out and sends every report once.
TEST_F(KillTest, KillInsideTheAppendIsUndone) {
  const std::string before = "SP Q7OLD < Q9BBS\r\nold\r\n/EX\r\n\x1a\x1a";
  for (int k = 0; k < 4; ++k) add_bulletins();  // a report text of over 10 MB
  bool torn = false;
  for (int attempt = 0; attempt < 10 && !torn; ++attempt) {
    test::write_file(bbs.path("MAIL/MAIL.IN"), before);
    RunningProgram scan = start_program(TALMERON_EXE, bbs.dir, {});
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
    struct stat st {};
    while (Clock::now() < give_up && !(::stat(bbs.path("MAIL/MAIL.IN").c_str(), &st) == 0 &&
                                       st.st_size > static_cast<off_t>(before.size()))) {
    }
    scan.kill(SIGKILL);
    ProgramResult killed = scan.wait();
    const std::string mail = bbs.mail_import();
    torn = killed.signal == SIGKILL && mail.size() > before.size() &&
           mail.substr(mail.size() - 7) != "\r\n/EX\r\n";
    if (!torn && killed.signal != SIGKILL) {
      // The run ended before the kill: the marker moved, so take it back.
      make_users();
    }
  }
  ASSERT_TRUE(torn) << "no kill landed inside the append";
  EXPECT_EQ(test::marker_item(bbs.dir), "     0");

  ProgramResult next = run_program(TALMERON_EXE, bbs.dir, {});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.err.find("append cut short removed"), std::string::npos) << next.err;
  const std::string mail = bbs.mail_import();
  ASSERT_EQ(mail.substr(0, before.size() - 2), before.substr(0, before.size() - 2));
  std::map<std::string, int> messages;
  for (const auto& [call, message] : whole_messages(mail.substr(before.size() - 2))) {
    ++messages[call];
    if (call[0] == 'Q') {
      EXPECT_EQ(listed(message).size(), last_bulletin) << call;
    }
  }
  EXPECT_EQ(messages.size(), static_cast<size_t>(kReportUsers + kToolUsers));
  for (const auto& [call, count] : messages) EXPECT_EQ(count, 1) << call;
}

}  // namespace
}  // namespace talm
