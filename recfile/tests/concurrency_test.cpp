// Several programs using one record file at the same time: each holds the
// file's lock from rf_open to rf_close, so their changes never interleave.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <set>
#include <string>
#include <vector>

#include "recfile/checker.h"
#include "recfile/recfile.h"
#include "testsupport/temp_dir.h"

namespace {

#ifndef _WIN32
// One child's work: many short sessions, each adding a record and two items
// behind it, the way a keyword tool does.
int child_work(int child, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    const int h = rf_open("TALMERON", 1, 0);
    if (h == 0) return 1;
    // Callsign-like keys of at most 6 characters: C, child, R, round.
    std::string name = "C" + std::to_string(child) + "R" + std::to_string(r);
    char key[6] = {};
    name.copy(key, sizeof key);
    if (rf_add(h, key, 6) != 1) return 2;
    const std::string a = std::string(key) + "A";
    const std::string b = std::string(key) + "B";
    if (rf_add_item(h, a.data(), static_cast<int>(a.size())) != 1) return 3;
    if (rf_add_item(h, b.data(), static_cast<int>(b.size())) != 1) return 4;
    if (rf_close(h) != 1) return 5;
  }
  return 0;
}

#endif

TEST(ConcurrencyTest, ParallelSessionsNeverInterleave) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork, which Windows lacks";
#else
  talm::TempDir dir;
  ASSERT_EQ(rf_create("TALMERON", 1, 1, {2, 6, 0, -1}), 1);
  constexpr int kChildren = 6;
  constexpr int kRounds = 40;
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(child_work(c, kRounds));
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  const int h = rf_open("TALMERON", 1, 0);
  ASSERT_GT(h, 0);
  const rf::TrieCheck check = rf::check_tries(h);
  ASSERT_TRUE(check.ok) << check.problem;
  ASSERT_EQ(check.records[0], kChildren * kRounds);
  std::set<std::string> seen;
  char rec[6];
  while (rf_next(h, rec) == 6) {
    const std::string key(rec, strnlen(rec, 6));
    seen.insert(key);
    char item[16];
    int n = rf_next_item(h, item);
    ASSERT_EQ(std::string(item, static_cast<size_t>(n)), key + "A");
    n = rf_next_item(h, item);
    ASSERT_EQ(std::string(item, static_cast<size_t>(n)), key + "B");
    ASSERT_EQ(rf_next_item(h, item), 0);
  }
  EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kChildren * kRounds));
  rf_close(h);
#endif
}

// Two handles of one file in one program both append at its real end.
TEST(ConcurrencyTest, TwoHandlesOfOneFileAppendBehindEachOther) {
  talm::TempDir dir;
  ASSERT_EQ(rf_create("TALMERON", 1, 1, {2, 6, 0, -1}), 1);
  const int h1 = rf_open("TALMERON", 1, 0);
  const int h2 = rf_open("TALMERON", 1, 0);
  ASSERT_EQ(rf_add(h1, "G0ABC\0", 6), 1);
  ASSERT_EQ(rf_add_item(h1, "SAT", 3), 1);
  ASSERT_EQ(rf_add(h2, "W1AW\0\0", 6), 1);
  ASSERT_EQ(rf_add_item(h2, "DX", 2), 1);
  ASSERT_EQ(rf_close(h1), 1);
  ASSERT_EQ(rf_close(h2), 1);

  const int h = rf_open("TALMERON", 0, 0);
  const rf::TrieCheck check = rf::check_tries(h);
  ASSERT_TRUE(check.ok) << check.problem;
  char rec[6];
  char item[16];
  ASSERT_EQ(rf_find(h, rec, {"G0ABC"}), 6);
  ASSERT_EQ(rf_next_item(h, item), 3);
  EXPECT_EQ(std::string(item, 3), "SAT");
  ASSERT_EQ(rf_find(h, rec, {"W1AW"}), 6);
  ASSERT_EQ(rf_next_item(h, item), 2);
  EXPECT_EQ(std::string(item, 2), "DX");
  rf_close(h);
}

// A program may open one file twice; the two handles share the lock, and
// another program still waits until both are closed.
TEST(ConcurrencyTest, SecondOpenInOneProgramSharesTheLock) {
  talm::TempDir dir;
  ASSERT_EQ(rf_create("TALMERON", 1, 1, {2, 6, 0, -1}), 1);
  const int h1 = rf_open("TALMERON", 1, 0);
  const int h2 = rf_open("TALMERON", 1, 0);
  ASSERT_GT(h1, 0);
  ASSERT_GT(h2, 0);
  ASSERT_EQ(rf_close(h1), 1);

#ifdef _WIN32
  ASSERT_EQ(rf_close(h2), 1);
  GTEST_SKIP() << "the other program needs fork, which Windows lacks";
#else
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int h = rf_open("TALMERON", 1, 0);
    // Only reached once the parent has let go of the file.
    FILE* f = std::fopen("child-opened", "w");
    if (f) std::fclose(f);
    _exit(h > 0 && rf_add(h, "W1AW\0\0", 6) == 1 && rf_close(h) == 1 ? 0 : 1);
  }
  usleep(200 * 1000);
  EXPECT_NE(access("child-opened", F_OK), 0) << "the child got in while the file was held";
  ASSERT_EQ(rf_add(h2, "G0ABC\0", 6), 1);
  ASSERT_EQ(rf_close(h2), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const int h = rf_open("TALMERON", 0, 0);
  char rec[6];
  EXPECT_EQ(rf_find(h, rec, {"G0ABC"}), 6);
  EXPECT_EQ(rf_find(h, rec, {"W1AW"}), 6);
  rf_close(h);
#endif
}

}  // namespace
