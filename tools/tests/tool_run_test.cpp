// The tools run in this process against a keyword file whose writes fail:
// a change that does not reach the file prints the update error instead of
// its confirmation (or of the list), and the run tries no further change.
// A flush that fails at the close, and memory that runs out, end in the
// error line too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <sstream>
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

namespace talm {
namespace {

using namespace std::chrono_literals;

using ToolFunction = int (*)(int, char**, std::ostream&);

// Runs a tool in this process as the host would start it for callsign.
std::string run(ToolFunction tool, const std::string& callsign,
                const std::vector<std::string>& words) {
  std::vector<std::string> args = {"@TOOL", callsign, "A", "B", "C"};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out;
  EXPECT_EQ(tool(static_cast<int>(args.size()), argv.data(), out), 0);
  return out.str();
}

const std::string kUpdateError = "*** Error: Cannot update keyword file\n";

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
  EXPECT_EQ(run(run_list_tool, "Q1ABC", {}), "*** Error: Cannot open keyword file\n");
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
  std::ostringstream out;
  EXPECT_EQ(run_tool(static_cast<int>(args.size()), argv.data(), out, false, "usage\n", work), 0);
  return out.str();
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

}  // namespace
}  // namespace talm
