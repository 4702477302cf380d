// The tools run in this process against a keyword file whose writes fail:
// a change that does not reach the file prints the update error instead of
// its confirmation (or of the list), and the run tries no further change.
// A flush that fails at the close, and memory that runs out, end in the
// error line too.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "kwfile/lock.h"
#include "kwfile/schema.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "testsupport/keyword_fixture.h"
#include "testsupport/temp_dir.h"
#include "tools/add_tool.h"
#include "tools/delete_tool.h"
#include "tools/keyword_frame.h"
#include "tools/list_tool.h"
#include "tools/tests/failing_new.h"

namespace talm {
namespace {

using namespace std::chrono_literals;

using ToolFunction = int (*)(int, char**, std::string&);

// Runs a tool in this process as the host would start it for callsign.
std::string run(ToolFunction tool, const std::string& callsign,
                const std::vector<std::string>& words) {
  std::vector<std::string> args = {"@TOOL", callsign, "A", "B", "C"};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string out;
  EXPECT_EQ(tool(static_cast<int>(args.size()), argv.data(), out), 0);
  return out;
}

const std::string kUpdateError = "*** Error: Cannot update keyword file\n";
const std::string kOpenError = "*** Error: Cannot open keyword file\n";

class FailedWrites : public ::testing::Test {
 protected:
  TempDir dir;
  FaultEnv faults{system_env()};
};

TEST_F(FailedWrites, AddPrintsTheErrorInsteadOfTheConfirmation) {
  ASSERT_TRUE(store_keywords("Q1ABC", {"SAT"}));
  const std::string before = dir.read_file(kKeywordFileOnDisk);
  {
    ScopedEnv scoped(faults);
    faults.fail_all_writes();
    EXPECT_EQ(run(run_add_tool, "Q1ABC", {"orbit"}), kUpdateError);
  }
  EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), before);
  EXPECT_EQ(stored_keywords("Q1ABC"), (std::vector<std::string>{"SAT"}));
}

TEST_F(FailedWrites, OneFailedWriteEndsTheChangesOfTheRun) {
  ASSERT_TRUE(store_keywords("Q1ABC", {"SAT"}));
  {
    ScopedEnv scoped(faults);
    faults.fail_write(1);  // only the very next write fails
    EXPECT_EQ(run(run_add_tool, "Q1ABC", {"orbit,moon", "dx"}), kUpdateError);
  }
  // The words after the failed one were not tried although later writes work.
  auto words = stored_keywords("Q1ABC");
  ASSERT_TRUE(words.has_value());
  for (const char* later : {"MOON", "DX"}) {
    EXPECT_EQ(std::find(words->begin(), words->end(), later), words->end()) << later;
  }
}

TEST_F(FailedWrites, DeletePrintsTheErrorInsteadOfTheConfirmation) {
  ASSERT_TRUE(store_keywords("Q1ABC", {"SAT", "ORBIT"}));
  const std::string before = dir.read_file(kKeywordFileOnDisk);
  {
    ScopedEnv scoped(faults);
    faults.fail_all_writes();
    EXPECT_EQ(run(run_delete_tool, "Q1ABC", {"sat", "orbit"}), kUpdateError);
  }
  EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), before);
  EXPECT_EQ(stored_keywords("Q1ABC"), (std::vector<std::string>{"SAT", "ORBIT"}));
}

TEST_F(FailedWrites, ANewCallersRecordThatCannotBeAddedStopsEveryTool) {
  ASSERT_TRUE(store_keywords("Q2XYZ", {"SAT"}));
  const std::string before = dir.read_file(kKeywordFileOnDisk);
  struct Case {
    const char* name;
    ToolFunction tool;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"add", run_add_tool, {"sat", "orbit"}},
      {"delete", run_delete_tool, {"sat", "orbit"}},
      {"list", run_list_tool, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      ScopedEnv scoped(faults);
      faults.fail_all_writes();
      EXPECT_EQ(run(c.tool, "Q1ABC", c.words), kUpdateError);
      faults.clear();
    }
    EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), before);
    EXPECT_FALSE(stored_keywords("Q1ABC").has_value());
  }
}

TEST_F(FailedWrites, AMissingFileThatCannotBeCreatedGivesTheOpenError) {
  ScopedEnv scoped(faults);
  faults.fail_all_writes();
  EXPECT_EQ(run(run_list_tool, "Q1ABC", {}), kOpenError);
}

TEST_F(FailedWrites, ReadsAndListsStillWorkWhileWritesFail) {
  ASSERT_TRUE(store_keywords("Q1ABC", {"SAT", "ORBIT"}));
  ScopedEnv scoped(faults);
  faults.fail_all_writes();
  EXPECT_EQ(run(run_list_tool, "Q1ABC", {}),
            "\nYour SCAN list contains the following words:\n\nSAT\nORBIT\n"
            "*** End of SCAN list ***\n\n");
  // Words already in the list, or matching nothing, need no write.
  EXPECT_EQ(run(run_add_tool, "Q1ABC", {"sat", "satnet"}), "");
  EXPECT_EQ(run(run_delete_tool, "Q1ABC", {"moon"}), "");
}

// Runs the frame with work for callsign Q1ABC and returns what it prints.
std::string run_frame(const std::function<void(KeywordRun&)>& work) {
  std::vector<std::string> args = {"@TOOL", "Q1ABC", "A", "B", "C", "sat"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::string out;
  EXPECT_EQ(run_tool(static_cast<int>(args.size()), argv.data(), out, false, "usage\n", work), 0);
  return out;
}

TEST(ToolsOutOfMemory, EndsInTheErrorLineWithNothingElsePrintedAndTheLockLetGo) {
  TempDir dir;
  // Memory runs out after the first word was confirmed.
  EXPECT_EQ(run_frame([](KeywordRun& run) {
              add_keyword(run, "SAT");
              throw std::bad_alloc();
            }),
            kUpdateError);
  LockGuard lock;
  EXPECT_EQ(lock_keyword_file(lock, 0ms), KwResult::kOk);
  lock.release();
  EXPECT_EQ(run(run_list_tool, "Q1ABC", {}),
            "\nYour SCAN list contains the following words:\n\nSAT\n"
            "*** End of SCAN list ***\n\n");
}

#ifndef _WIN32
// What a run printed while memory ran out at its n-th allocation.
struct StarvedRun {
  std::string text;
  int status = -1;
  bool completed = false;  // the run made fewer than n + 1 allocations
};

// Runs the tool with the allocation n failing, in a child process of its
// own as the BBS starts each tool, so that nothing a failed run leaves in
// memory reaches the next.
StarvedRun run_starved(ToolFunction tool, std::vector<std::string> args, long long n) {
  StarvedRun result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // Room for all the run prints, so that printing takes no memory.
    std::string out;
    out.reserve(4096);
    fail_allocation(n);
    const int status = tool(static_cast<int>(args.size()), argv.data(), out);
    const bool completed = allocations_since_armed() <= n;
    stop_failing_allocations();
    const char head[2] = {static_cast<char>(status), completed ? 'C' : 'F'};
    bool written = ::write(fds[1], head, 2) == 2;
    written =
        written && ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (bytes.size() < 2 || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return result;
  result.status = bytes[0];
  result.completed = bytes[1] == 'C';
  result.text = bytes.substr(2);
  return result;
}

// Every allocation of a run fails in turn, as on a machine out of memory.
// Whichever it is, the tool ends with status 0 and prints its normal text, or
// the confirmations before the failure and one error line; the keyword file
// stays sound for the next run.
TEST(ToolsOutOfMemory, EveryAllocationThatFailsEndsInTheNormalTextOrAnErrorLine) {
  const struct {
    ToolFunction tool;
    std::vector<std::string> words;
    std::string normal;
  } cases[] = {
      {run_add_tool, {"orbit,moon"}, "ORBIT added to SCAN list\nMOON added to SCAN list\n"},
      {run_delete_tool, {"sat"}, "SAT deleted from SCAN list\n"},
      {run_list_tool,
       {},
       "\nYour SCAN list contains the following words:\n\nSAT\n"
       "*** End of SCAN list ***\n\n"},
  };
  for (const auto& c : cases) {
    bool completed = false;
    for (long long n = 0; !completed && n < 5000; ++n) {
      SCOPED_TRACE(n);
      TempDir dir;
      ASSERT_TRUE(store_keywords("Q1ABC", {"SAT"}));
      std::vector<std::string> args = {"@TOOL", "Q1ABC", "A", "B", "C"};
      args.insert(args.end(), c.words.begin(), c.words.end());
      const StarvedRun r = run_starved(c.tool, args, n);
      completed = r.completed;
      EXPECT_EQ(r.status, 0);
      if (r.text != c.normal && r.text != kOpenError) {
        // The confirmations of the words before the failure, then the error.
        ASSERT_GE(r.text.size(), kUpdateError.size()) << r.text;
        const size_t cut = r.text.size() - kUpdateError.size();
        EXPECT_EQ(r.text.substr(cut), kUpdateError) << r.text;
        EXPECT_EQ(c.normal.substr(0, cut), r.text.substr(0, cut)) << r.text;
      }
      EXPECT_TRUE(!completed || r.text == c.normal) << r.text;
      EXPECT_EQ(run(run_add_tool, "Q2XYZ", {"dx"}), "DX added to SCAN list\n");
    }
    EXPECT_TRUE(completed);
  }
}
#else
TEST(ToolsOutOfMemory, EveryAllocationThatFailsEndsInTheNormalTextOrAnErrorLine) {
  GTEST_SKIP() << "runs each tool in a forked child, which Windows lacks";
}
#endif

TEST_F(FailedWrites, AFailedFlushAtTheCloseGivesTheUpdateErrorInsteadOfConfirmations) {
  ASSERT_TRUE(store_keywords("Q1ABC", {"SAT"}));
  ScopedEnv scoped(faults);
  faults.fail_close(kKeywordFileOnDisk);
  EXPECT_EQ(run(run_add_tool, "Q1ABC", {"orbit", "moon"}), kUpdateError);
  EXPECT_EQ(run(run_delete_tool, "Q1ABC", {"orbit"}), kUpdateError);
  // A run that changed nothing has nothing to lose.
  EXPECT_EQ(run(run_list_tool, "Q1ABC", {}),
            "\nYour SCAN list contains the following words:\n\nSAT\nMOON\n"
            "*** End of SCAN list ***\n\n");
}

// A power loss right after a run takes back every write not yet flushed. A
// change the run confirmed must survive it, whichever of the unflushed writes
// the disk happens to keep.
TEST_F(FailedWrites, AConfirmedChangeSurvivesAPowerLoss) {
  for (unsigned seed : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    TempDir inner;
    ASSERT_TRUE(store_keywords("Q1ABC", {"SAT", "DX"}));
    {
      ScopedEnv scoped(faults);
      EXPECT_EQ(run(run_add_tool, "Q1ABC", {"orbit"}), "ORBIT added to SCAN list\n");
      EXPECT_EQ(run(run_delete_tool, "Q1ABC", {"sat"}), "SAT deleted from SCAN list\n");
      EXPECT_EQ(run(run_add_tool, "Q2XYZ", {"moon"}), "MOON added to SCAN list\n");
      faults.lose_unsynced_writes(seed);
    }
    EXPECT_EQ(stored_keywords("Q1ABC"), (std::vector<std::string>{"DX", "ORBIT"}));
    EXPECT_EQ(stored_keywords("Q2XYZ"), std::vector<std::string>{"MOON"});
  }
}

TEST_F(FailedWrites, AKeywordFileCreatedByAConfirmedRunSurvivesAPowerLoss) {
  for (unsigned seed : {0u, 1u, 2u}) {
    SCOPED_TRACE(seed);
    TempDir inner;
    {
      ScopedEnv scoped(faults);
      EXPECT_EQ(run(run_add_tool, "Q1ABC", {"sat"}), "SAT added to SCAN list\n");
      faults.lose_unsynced_writes(seed);
    }
    EXPECT_EQ(stored_keywords("Q1ABC"), std::vector<std::string>{"SAT"});
  }
}

}  // namespace
}  // namespace talm
