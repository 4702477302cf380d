// Tests of FaultEnv, the Env that tests use to fail a chosen read or write
// or to stop the machine after a number of writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/fault_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Reads past the Env, so these reads are not counted and no armed fault can hit them.
std::string read_fixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FaultEnvTest : public testing::Test {
 protected:
  // The order of the members matters: scoped_ installs fault_, so fault_ must be built before it
  // and destroyed after it, and the folder outlives both.
  talm::TempDir dir_;
  talm::FaultEnv fault_{talm::system_env()};
  talm::ScopedEnv scoped_{fault_};

  // Writing the content counts as one write, so a test arms a write fault after this call. When
  // create fails, the test is marked as failed and null comes back.
  std::unique_ptr<talm::File> make(const char* name, const std::string& content) {
    auto f = talm::env().create(name, nullptr);
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_TRUE(f->write_at(0, content));
    }
    return f;
  }
};

TEST_F(FaultEnvTest, FailReadHitsOnlyTheNthRead) {
  auto f = make("A.BIN", "abcdef");
  char b[2];
  // No read has been made yet, so the fault is set for read number 2; the third read finds it
  // behind and works again.
  fault_.fail_read(2);
  EXPECT_EQ(f->read_at(0, b), 2);
  EXPECT_EQ(f->read_at(2, b), -1);
  EXPECT_EQ(f->read_at(4, b), 2);
  EXPECT_EQ(std::string(b, 2), "ef");
}

TEST_F(FaultEnvTest, FailWriteHitsOnlyTheNthWrite) {
  auto f = make("A.BIN", "......");
  fault_.fail_write(2);
  EXPECT_TRUE(f->write_at(0, std::string("1")));
  EXPECT_FALSE(f->write_at(1, std::string("2")));
  EXPECT_TRUE(f->write_at(2, std::string("3")));
  // Byte 1 still holds its old dot: the failed write changed nothing.
  EXPECT_EQ(read_fixture("A.BIN"), "1.3...");
}

TEST_F(FaultEnvTest, FailAllWritesUntilCleared) {
  auto f = make("A.BIN", "..");
  fault_.fail_all_writes();
  EXPECT_FALSE(f->write_at(0, std::string("1")));
  // A cut counts as a write, so it is refused too.
  EXPECT_FALSE(f->truncate(0));
  fault_.clear();
  EXPECT_TRUE(f->write_at(1, std::string("2")));
  EXPECT_EQ(read_fixture("A.BIN"), ".2");
}

TEST_F(FaultEnvTest, CrashDropsLaterWritesButReportsSuccess) {
  auto f = make("A.BIN", "....");
  // The write in make was number 1, so number 2 still lands and those from number 3 on are
  // dropped.
  fault_.crash_after_writes(1);
  EXPECT_TRUE(f->write_at(0, std::string("1")));
  EXPECT_TRUE(f->write_at(1, std::string("2")));
  EXPECT_TRUE(f->write_at(4, std::string("grow")));
  EXPECT_TRUE(f->truncate(1));
  // The two later writes and the cut; a dropped cut is counted like a dropped write.
  EXPECT_EQ(fault_.dropped_writes(), 3);
  // Still 4 bytes long: neither the growth at position 4 nor the cut to 1 reached the file.
  EXPECT_EQ(read_fixture("A.BIN"), "1...");
}

TEST_F(FaultEnvTest, CountsRunAcrossFilesFromTheMomentOfArming) {
  auto a = make("A.BIN", "aa");
  auto b = make("B.BIN", "bb");
  const long long before = fault_.writes();
  EXPECT_EQ(before, 2);
  // Two writes are done, so number 4 will fail. The write to a is number 3 and the one to b number
  // 4: the count belongs to the Env, not to a file.
  fault_.fail_write(2);
  EXPECT_TRUE(a->write_at(0, std::string("A")));
  EXPECT_FALSE(b->write_at(0, std::string("B")));
  // The failed write is counted as well.
  EXPECT_EQ(fault_.writes(), before + 2);

  char c;
  fault_.fail_read(1);
  EXPECT_EQ(b->read_at(0, std::span<char>(&c, 1)), -1);
  EXPECT_EQ(a->read_at(0, std::span<char>(&c, 1)), 1);
  EXPECT_EQ(c, 'A');
  EXPECT_EQ(fault_.reads(), 2);
}

TEST_F(FaultEnvTest, PassesOpenCreateAndRemoveThrough) {
  make("A.BIN", "x")->close();
  talm::OpenFailure why = talm::OpenFailure::kNone;
  // The name differs from A.BIN only in case, so the refusal comes from the wrapped Env's own
  // lookup.
  EXPECT_EQ(talm::env().create("a.bin", &why), nullptr);
  EXPECT_EQ(why, talm::OpenFailure::kExists);
  EXPECT_EQ(talm::env().open("MISSING", talm::Access::kRead, &why), nullptr);
  EXPECT_EQ(why, talm::OpenFailure::kNotFound);
  auto f = talm::env().open("a.bin", talm::Access::kRead, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size(), 1);
  EXPECT_NE(talm::env().open_or_create("NEW.BIN", nullptr), nullptr);
  // The file is still open through f here.
  EXPECT_TRUE(talm::env().remove("a.bin"));
#ifdef _WIN32
  // Before Windows 10 (and under Wine) a removed file keeps its name until
  // its last handle is closed.
  f.reset();
#endif
  EXPECT_FALSE(std::filesystem::exists("A.BIN"));
  EXPECT_TRUE(std::filesystem::exists("NEW.BIN"));
}

}  // namespace

namespace {

TEST_F(FaultEnvTest, PowerLossKeepsOnlyFlushedBytes) {
  auto f = make("A.DAT", "flushed");
  ASSERT_TRUE(f->sync());
  ASSERT_TRUE(f->write_at(7, std::string(" and appended")));
  // This overwrites bytes that were already flushed, so the loss must bring the old ones back, not
  // just shorten the file.
  ASSERT_TRUE(f->write_at(0, std::string("FL")));
  auto g = make("B.DAT", "never flushed");
  fault_.lose_unsynced_writes();
  EXPECT_EQ(read_fixture("A.DAT"), "flushed");
  EXPECT_EQ(read_fixture("B.DAT"), "");
  // The files stay usable, and what is flushed after the loss stays.
  ASSERT_TRUE(f->write_at(7, std::string("!")));
  // Makes flushed! the new state to fall back on, so the second loss has nothing to undo.
  ASSERT_TRUE(f->sync());
  fault_.lose_unsynced_writes();
  EXPECT_EQ(read_fixture("A.DAT"), "flushed!");
}

TEST_F(FaultEnvTest, PowerLossWithSeedKeepsSomeChangesInOrder) {
  // Each seed keeps some subset of the four one-byte writes; every outcome
  // is the flushed text with some of them applied, and over many seeds both
  // extremes occur.
  std::set<std::string> seen;
  // Starts at 1 because seed 0 means losing everything. Four writes, each kept or lost, allow 16
  // outcomes.
  for (unsigned seed = 1; seed <= 64; ++seed) {
    auto f = make("C.DAT", "....");
    ASSERT_TRUE(f->sync());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(f->write_at(i, std::string(1, 'a' + i)));
    fault_.lose_unsynced_writes(seed);
    const std::string got = read_fixture("C.DAT");
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(got[i] == '.' || got[i] == 'a' + i) << got;
    seen.insert(got);
    // Closed and removed so that the next round's make, which refuses an existing file, starts
    // afresh.
    f.reset();
    ASSERT_TRUE(fault_.remove("C.DAT"));
  }
  EXPECT_TRUE(seen.count("....") && seen.count("abcd"));
  EXPECT_GT(seen.size(), 4u);
}

TEST_F(FaultEnvTest, PowerLossUndoesCuts) {
  auto f = make("D.DAT", "0123456789");
  ASSERT_TRUE(f->sync());
  ASSERT_TRUE(f->truncate(3));
  fault_.lose_unsynced_writes();
  // The cut was not flushed, so the 7 bytes it took off are back.
  EXPECT_EQ(read_fixture("D.DAT"), "0123456789");
}

TEST_F(FaultEnvTest, FailSyncAndFailClose) {
  auto f = make("MAIL.IN", "x");
  fault_.fail_sync(2);
  EXPECT_TRUE(f->sync());
  EXPECT_FALSE(f->sync());
  EXPECT_TRUE(f->sync());
  // The failed flush is counted along with the two that worked.
  EXPECT_EQ(fault_.syncs(), 3);
  auto other = make("OTHER", "y");
  // Matches by a part of the path, so OTHER closes normally.
  fault_.fail_close("MAIL.IN");
  EXPECT_TRUE(other->close());
  EXPECT_FALSE(f->close());
  // The failing close still closed the file: its bytes are there.
  EXPECT_EQ(read_fixture("MAIL.IN"), "x");
}

}  // namespace
