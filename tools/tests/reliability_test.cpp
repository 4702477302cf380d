// The tool programs as a sysop's machine treats them: callers arriving
// together, a lock held by another program, kills at any moment, and a
// caller who names the marker's key.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kwfile/keyword_file.h"
#include "kwfile/lock.h"
#include "kwfile/schema.h"
#include "recfile/checker.h"
#include "recfile/recfile.h"
#include "testsupport/keyword_fixture.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace talm {
namespace {

using namespace std::chrono_literals;

// The order put, cut, see matters: the tests below pick the expected output by the same index.
const char* const kPrograms[] = {TALMPUT_PATH, TALMCUT_PATH, TALMSEE_PATH};
const std::string kOpenError = "*** Error: Cannot open keyword file\n";
const std::string kUpdateError = "*** Error: Cannot update keyword file\n";

// The caller's words start at argv[5], behind the callsign and three host arguments.
std::vector<std::string> host_args(const std::string& callsign,
                                   const std::vector<std::string>& words) {
  std::vector<std::string> args = {callsign, "0", "0", "0"};
  args.insert(args.end(), words.begin(), words.end());
  return args;
}

// Whether the keyword file in the current folder opens and its index passes
// the trie checker.
void expect_sound_keyword_file() {
  // ASSERT_GT leaves only this function, so a caller's test runs on after a failed open. The
  // checker's result is an EXPECT, so the handle is closed even when the index is unsound.
  const int h = rf_open(kKeywordFileName, 0, 0);
  ASSERT_GT(h, 0) << rf_errno;
  const rf::TrieCheck check = rf::check_tries(h);
  EXPECT_TRUE(check.ok) << check.problem;
  rf_close(h);
}

// The runs race to create the same missing file. Each must end with its own caller's record
// stored, so a run that overwrote another's file would show up as a missing user.
TEST(ToolsTogether, SixteenFirstRunsAtOnceAllSucceed) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    std::vector<RunningProgram> runs;
    for (int i = 0; i < 16; ++i) {
      // The letter keeps the callsigns distinct where the digit repeats: 1 gives Q1BX and 11 gives
      // Q1LX.
      const std::string call = "Q" + std::to_string(i % 10) + std::string(1, 'A' + i) + "X";
      const char* program = kPrograms[i % 3];
      // All sixteen are started before the first wait, since waiting here would run them one after
      // another.
      runs.push_back(start_program(program, dir.path(), host_args(call, {"sat"})));
      ASSERT_TRUE(runs.back().started());
    }
    std::vector<FixtureUser> want;
    for (int i = 0; i < 16; ++i) {
      const std::string call = "Q" + std::to_string(i % 10) + std::string(1, 'A' + i) + "X";
      ProgramResult r = runs[static_cast<size_t>(i)].wait();
      EXPECT_EQ(r.status, 0) << i;
      // The delete run prints nothing because its new caller has no SAT to delete, yet it still
      // leaves an empty record, as the list run does.
      const std::string expected = i % 3 == 0   ? "SAT added to SCAN list\n"
                                   : i % 3 == 1 ? ""
                                                : "*** SCAN list empty ***\n\n";
      EXPECT_EQ(r.out, expected) << i;
      want.push_back(
          {call, i % 3 == 0 ? std::vector<std::string>{"SAT"} : std::vector<std::string>{}});
    }
    // The users are compared as one list, so the wanted ones are put in callsign order. Start
    // order differs: number 10, Q0KX, sorts before number 1, Q1BX.
    std::sort(want.begin(), want.end(),
              [](const FixtureUser& a, const FixtureUser& b) { return a.callsign < b.callsign; });
    EXPECT_EQ(stored_users(), want);
    expect_sound_keyword_file();
    EXPECT_FALSE(dir.exists(kKeywordFileBuildName));
  }
}

TEST(ToolsTogether, AHeldLockGivesTheOpenErrorAfterABoundedWaitAndChangesNothing) {
  TempDir dir;
  make_keyword_file("", {{"Q1ABC", {"SAT"}}});
  const std::string before = dir.read_file(kKeywordFileOnDisk);
  LockGuard held;
  // The test itself holds the lock while the programs run. With a wait of 0 ms it must get the
  // lock at once.
  ASSERT_EQ(lock_keyword_file(held, 0ms), KwResult::kOk);
  const auto start = std::chrono::steady_clock::now();
  std::vector<RunningProgram> runs;
  // The three programs wait for the lock side by side, so the time limit below covers them
  // together.
  for (const char* program : kPrograms) {
    runs.push_back(start_program(program, dir.path(), host_args("Q1ABC", {"orbit"})));
  }
  for (RunningProgram& run : runs) {
    ProgramResult r = run.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kOpenError);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // far below the one-minute stop
  EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), before);
  // A missing file is not created behind a held lock either.
  TempDir empty;
  LockGuard held_there;
  ASSERT_EQ(lock_keyword_file(held_there, 0ms, empty.path()), KwResult::kOk);
  ProgramResult r = run_program(TALMSEE_PATH, empty.path(), host_args("Q1ABC", {}));
  EXPECT_EQ(r.out, kOpenError);
  EXPECT_FALSE(empty.exists(kKeywordFileOnDisk));
}

TEST(ToolsTogether, ALockLetGoWithinTheWaitIsTaken) {
  TempDir dir;
  LockGuard held;
  ASSERT_EQ(lock_keyword_file(held, 0ms), KwResult::kOk);
  RunningProgram run = start_program(TALMPUT_PATH, dir.path(), host_args("Q1ABC", {"sat"}));
  // Gives the program time to start and reach the held lock. The pause has to stay shorter than
  // the program's own wait, or it would answer with the open error.
  std::this_thread::sleep_for(300ms);
  held.release();
  ProgramResult r = run.wait();
  EXPECT_EQ(r.out, "SAT added to SCAN list\n");
  EXPECT_EQ(stored_keywords("Q1ABC"), std::vector<std::string>{"SAT"});
}

// Kills a first run at random moments. Whatever moment the kill hits, the
// keyword file is afterwards missing or whole, never of 0 bytes or cut, and
// the next run works on it.
TEST(ToolsKilled, AKillDuringCreationLeavesNoEmptyOrHalfFile) {
  // The fixed seed repeats the same delays in every test run, though the point a kill hits still
  // depends on scheduling.
  std::mt19937 rng(1220);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    RunningProgram run = start_program(TALMPUT_PATH, dir.path(), host_args("Q1ABC", {"sat"}));
    // The delay is 0 to 2999 microseconds, so kills can fall before, during or after the creation.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    run.kill(SIGKILL);
    // Waits for the process to be gone before the folder is looked at. The status is not checked,
    // as the run may have been killed or have finished first.
    run.wait();
    if (dir.exists(kKeywordFileOnDisk)) {
      // 179 bytes is the size of the keyword file without any record: a 16-byte header and a root
      // node of 163 bytes.
      EXPECT_GE(dir.read_file(kKeywordFileOnDisk).size(), 179u);
      expect_sound_keyword_file();
    }
    // Another caller is used, so the result does not depend on whether the killed run stored its
    // keyword. The expected text also shows that the killed run's lock does not keep the next one
    // out.
    ProgramResult next = run_program(TALMPUT_PATH, dir.path(), host_args("Q2XYZ", {"dx"}));
    EXPECT_EQ(next.out, "DX added to SCAN list\n");
    EXPECT_EQ(stored_keywords("Q2XYZ"), std::vector<std::string>{"DX"});
    expect_sound_keyword_file();
  }
}

TEST(ToolsAndTheMarker, AMarkerKeyAsCallsignGetsTheUsageTextAndTouchesNothing) {
  const std::string put_usage =
      "\nUsage: @TALMPUT keyw1 keyw2...\n"
      "@TALMPUT adds the keywords 'keyw1', 'keyw2', etc, to\n"
      "your list of keywords for the TALMERON bulletin scanner.\n"
      "Keywords should be less than 16 characters long\n\n";
  const std::string cut_usage =
      "\nUsage: @TALMCUT keyw1 keyw2...\n"
      "@TALMCUT deletes keywords 'keyw1', 'keyw2', etc, from\n"
      "your list of keywords for the TALMERON bulletin scanner.\n\n";
  const std::string see_usage =
      "\nUsage: @TALMSEE\n"
      "@TALMSEE lists the keywords in your SCAN list.\n\n";
  const std::string usages[] = {put_usage, cut_usage, see_usage};
  // Each of these comes down to 111111: the suffix is dropped, the leading hyphen or blank
  // skipped, and 1111119 cut to six characters.
  for (const char* call : {"111111", "111111-5", "-1111119", " 111111"}) {
    for (int t = 0; t < 3; ++t) {
      SCOPED_TRACE(std::string(kPrograms[t]) + " " + call);
      {
        TempDir dir;
        // Without a keyword file, the refused run must create nothing, not even the lock file.
        ProgramResult r = run_program(kPrograms[t], dir.path(), host_args(call, {"x", "200040"}));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usages[t]);
        EXPECT_TRUE(dir.entries().empty());
      }
      TempDir dir;
      make_keyword_file("", {{"Q1ABC", {"SAT"}}}, "200040");
      const std::string before = dir.read_file(kKeywordFileOnDisk);
      // The word 200040 would pass as an ordinary keyword, so here the usage text can only come
      // from the callsign.
      ProgramResult r = run_program(kPrograms[t], dir.path(), host_args(call, {"200040"}));
      EXPECT_EQ(r.out, usages[t]);
      EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), before);
      // A run that opens the keyword file leaves its lock file behind, so its absence shows that
      // the run stopped before that.
      EXPECT_FALSE(dir.exists(kKeywordLockName));
    }
  }
  // Callsigns that only look like it are callers like any other.
  for (const char* call : {"11111", "1111", "011111"}) {
    // The whole six-byte key decides: 11111 is padded with a NUL and 011111 differs in its first
    // character, so neither equals 111111.
    SCOPED_TRACE(call);
    TempDir dir;
    ProgramResult r = run_program(TALMPUT_PATH, dir.path(), host_args(call, {"sat"}));
    EXPECT_EQ(r.out, "SAT added to SCAN list\n");
  }
}

}  // namespace
}  // namespace talm
