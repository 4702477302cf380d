// Tests of FaultEnv, the Env that tests use to fail a chosen read or write
// or to stop the machine after a number of writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fault_env.h"
#include "platform/test_dir.h"

namespace {

std::string read_fixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FaultEnvTest : public testing::Test {
 protected:
  talm::TempDir dir_;
  talm::FaultEnv fault_{talm::posix_env()};
  talm::ScopedEnv scoped_{fault_};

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
  EXPECT_EQ(read_fixture("A.BIN"), "1.3...");
}

TEST_F(FaultEnvTest, FailAllWritesUntilCleared) {
  auto f = make("A.BIN", "..");
  fault_.fail_all_writes();
  EXPECT_FALSE(f->write_at(0, std::string("1")));
  EXPECT_FALSE(f->truncate(0));
  fault_.clear();
  EXPECT_TRUE(f->write_at(1, std::string("2")));
  EXPECT_EQ(read_fixture("A.BIN"), ".2");
}

TEST_F(FaultEnvTest, CrashDropsLaterWritesButReportsSuccess) {
  auto f = make("A.BIN", "....");
  fault_.crash_after_writes(1);
  EXPECT_TRUE(f->write_at(0, std::string("1")));
  EXPECT_TRUE(f->write_at(1, std::string("2")));
  EXPECT_TRUE(f->write_at(4, std::string("grow")));
  EXPECT_TRUE(f->truncate(1));
  EXPECT_EQ(fault_.dropped_writes(), 3);
  EXPECT_EQ(read_fixture("A.BIN"), "1...");
}

TEST_F(FaultEnvTest, CountsRunAcrossFilesFromTheMomentOfArming) {
  auto a = make("A.BIN", "aa");
  auto b = make("B.BIN", "bb");
  const long long before = fault_.writes();
  EXPECT_EQ(before, 2);
  fault_.fail_write(2);
  EXPECT_TRUE(a->write_at(0, std::string("A")));
  EXPECT_FALSE(b->write_at(0, std::string("B")));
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
  EXPECT_EQ(talm::env().create("a.bin", &why), nullptr);
  EXPECT_EQ(why, talm::OpenFailure::kExists);
  EXPECT_EQ(talm::env().open("MISSING", talm::Access::kRead, &why), nullptr);
  EXPECT_EQ(why, talm::OpenFailure::kNotFound);
  auto f = talm::env().open("a.bin", talm::Access::kRead, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size(), 1);
  EXPECT_NE(talm::env().open_or_create("NEW.BIN", nullptr), nullptr);
  EXPECT_TRUE(talm::env().remove("a.bin"));
  EXPECT_FALSE(std::filesystem::exists("A.BIN"));
  EXPECT_TRUE(std::filesystem::exists("NEW.BIN"));
}

}  // namespace
