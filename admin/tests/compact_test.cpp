// TALMADM compact: a file with many deleted keywords shrinks to its live
// bytes with the same dump; the old file is kept as the backup unless told
// otherwise; the replaced file keeps its mode and a symbolic link; a file
// that is not sound, or is no keyword file, is never changed.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "admin/tests/admin_fixture.h"
#include "platform/fault_env.h"

namespace talm::admin::test {
namespace {

class CompactTest : public AdminTest {
 protected:
  // 40 users with 10 keywords each, of which 8 are deleted again.
  void make_churned_file() {
    KeywordContents contents{{marker(977)}};
    for (int u = 0; u < 40; ++u) {
      std::vector<std::string> words;
      for (int k = 0; k < 10; ++k)
        words.push_back("WORD" + std::to_string(u) + "X" + std::to_string(k));
      contents.records.push_back(user("G" + std::to_string(u) + "AB", words));
    }
    make_file(contents);
    for (int u = 0; u < 40; ++u) {
      std::string words;
      for (int k = 1; k < 9; ++k)
        words += "WORD" + std::to_string(u) + "X" + std::to_string(k) + ",";
      ASSERT_EQ(admin({"keyword", "delete", "G" + std::to_string(u) + "AB", words}).status, 0);
    }
  }
};

TEST_F(CompactTest, ManyDeletedKeywordsGoAndTheDumpStaysTheSame) {
  make_churned_file();
  const std::string before = read_bytes();
  const AdminRun dump_before = admin({"dump"});
  const AdminRun r = admin({"compact"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string after = read_bytes();
  EXPECT_LT(after.size() * 2, before.size()) << before.size() << " -> " << after.size();
  EXPECT_EQ(admin({"dump"}).out, dump_before.out);
  EXPECT_EQ(read_bytes("TALMERON.BAK"), before);
  const AdminRun check = admin({"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find(" 0 dead bytes"), std::string::npos) << check.out;
  EXPECT_EQ(r.out, "compacted TALMERON.fil: " + std::to_string(before.size()) + " bytes before, " +
                       std::to_string(after.size()) +
                       " after\nthe old file is kept as TALMERON.BAK\n");
  EXPECT_FALSE(std::filesystem::exists("TALMERON.NEW"));
}

TEST_F(CompactTest, NoBackupAndDropEmpty) {
  make_file(standard_contents());
  const AdminRun r = admin({"compact", "--no-backup", "--drop-empty"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists("TALMERON.BAK"));
  EXPECT_NE(r.out.find("1 users without keywords left out"), std::string::npos) << r.out;
  KeywordContents expected = standard_contents();
  expected.records.pop_back();  // W1AW, who has no keywords
  EXPECT_EQ(contents_of(), expected);
}

TEST_F(CompactTest, KeepsModeAndSymbolicLink) {
#ifdef _WIN32
  GTEST_SKIP() << "owner, mode and symbolic links are POSIX matters";
#endif
  std::filesystem::create_directory("store");
  make_file(standard_contents(), "store/KEYS.fil");
  ::chmod("store/KEYS.fil", 0640);
  std::filesystem::create_symlink("store/KEYS.fil", kFile);
  ASSERT_EQ(admin({"keyword", "delete", "G0ABC", "SAT"}).status, 0);
  const AdminRun r = admin({"compact", "--no-backup"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(kFile));
  struct stat st {};
  ASSERT_EQ(::stat("store/KEYS.fil", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  KeywordContents expected = standard_contents();
  expected.records[1].items = {"ORBIT", "APRS"};
  EXPECT_EQ(contents_of("store/KEYS.fil"), expected);
}

TEST_F(CompactTest, DamagedOrForeignFileIsNeverChanged) {
  make_file(standard_contents());
  patch(element_position("ORBIT") + 5, le32(3));  // a forward link into the header
  const std::string damaged = read_bytes();
  AdminRun r = admin({"compact"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is damaged"), std::string::npos) << r.err;
  EXPECT_EQ(read_bytes(), damaged);
  EXPECT_FALSE(std::filesystem::exists("TALMERON.BAK"));

  const std::string text(500, 'x');
  write_bytes(text);
  r = admin({"compact"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a keyword file"), std::string::npos) << r.err;
  EXPECT_EQ(read_bytes(), text);
}

// Whatever write or flush fails, and wherever the machine stops, the keyword
// file afterwards is the old file or the whole compacted one.
TEST_F(CompactTest, AFailedWriteOrACrashLeavesTheOldFileOrTheNewOne) {
  make_churned_file();
  const std::string original = read_bytes();
  const KeywordContents contents = contents_of();
  // The writes and flushes of a whole compact, counted once.
  long long writes = 0;
  long long syncs = 0;
  {
    FaultEnv counting(system_env());
    ScopedEnv scoped(counting);
    ASSERT_EQ(admin({"compact"}).status, 0);
    writes = counting.writes();
    syncs = counting.syncs();
  }
  const long long stride = std::max(1LL, writes / 80);
  enum Fault { kWrite, kSync, kCrash };
  for (Fault fault : {kWrite, kSync, kCrash}) {
    const long long last = fault == kSync ? syncs + 1 : writes + 1;
    for (long long n = 1; n <= last; n += fault == kSync ? 1 : stride) {
      SCOPED_TRACE("fault " + std::to_string(fault) + " at " + std::to_string(n));
      write_bytes(original);
      std::filesystem::remove("TALMERON.BAK");
      FaultEnv faults(system_env());
      AdminRun r;
      {
        ScopedEnv scoped(faults);
        if (fault == kWrite) faults.fail_write(static_cast<int>(n));
        if (fault == kSync) faults.fail_sync(static_cast<int>(n));
        if (fault == kCrash) faults.crash_after_writes(static_cast<int>(n));
        r = admin({"compact"});
        if (fault == kCrash) faults.lose_unsynced_writes();
      }
      const std::string after = read_bytes();
      if (after != original) {
        EXPECT_EQ(contents_of(), contents);
        EXPECT_EQ(admin({"check"}).status, 0);
      }
      if (r.status != 0) {
        EXPECT_EQ(after, original) << r.err;
      }
    }
  }
}

}  // namespace
}  // namespace talm::admin::test
