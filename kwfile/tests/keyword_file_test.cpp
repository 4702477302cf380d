// Opening, creating and closing the keyword file under its lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "kwfile/keyword_file.h"
#include "kwfile/lock.h"
#include "kwfile/schema.h"
#include "kwfile/users.h"
#include "platform/fault_env.h"
#include "recfile/recfile.h"
#include "testsupport/keyword_fixture.h"
#include "testsupport/temp_dir.h"

namespace talm {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// The empty keyword file: item chains, one index (alphabet 2, 6 bytes at 0)
// and its empty root node.
std::string empty_keyword_file() {
  // The s suffix keeps the NUL bytes; a plain literal would end at the first one and the text
  // would be cut short.
  std::string bytes = "\x55\x4B\x01\x00\x0A\x00\x10\x00\x02\x00\x01\x00\x06\x00\x00\x00"s;
  std::string root(163, '\0');
  root[0] = '0';
  root[161] = '\xA3';
  return bytes + root;
}

// Each test gets its own folder and a closed file. The members are destroyed in reverse order, so
// the guard inside file lets its lock go before dir is destroyed.
class OpenKeywordFile : public ::testing::Test {
 protected:
  // A wait of 0 tries the lock once, so a lock left held by mistake shows up as kBusy at once
  // instead of slowing the test.
  KwResult open(KeywordOpen how, std::chrono::milliseconds wait = 0ms) {
    return open_keyword_file(file, how, wait);
  }

  TempDir dir;
  KeywordFile file;
};

TEST_F(OpenKeywordFile, CreateBuildsAMissingFileWithTheSchemaAndHoldsTheLock) {
  ASSERT_EQ(open(KeywordOpen::kCreate), KwResult::kOk);
  EXPECT_GT(file.handle, 0);
  EXPECT_TRUE(file.lock.held());
  EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), empty_keyword_file());
  // Exactly two entries also proves that the file under the build name is gone after the move.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{kKeywordLockName, kKeywordFileOnDisk}));
  // Another holder is kept out while the file is open.
  LockGuard other;
  // The second guard lives in the same process, so the lock has to keep out holders within one
  // program as well as other programs.
  EXPECT_EQ(lock_keyword_file(other, 0ms), KwResult::kBusy);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
  EXPECT_EQ(file.handle, 0);
  EXPECT_FALSE(file.lock.held());
  // The same guard now succeeds, which shows that the close really let the OS lock go and did not
  // merely clear the field.
  EXPECT_EQ(lock_keyword_file(other, 0ms), KwResult::kOk);
}

TEST_F(OpenKeywordFile, WriteAndReadLeaveAMissingFileMissing) {
  for (KeywordOpen how : {KeywordOpen::kWrite, KeywordOpen::kRead}) {
    EXPECT_EQ(open(how), KwResult::kMissing);
    EXPECT_EQ(file.handle, 0);
    // A lock kept after the failure would also turn the second round's result into kBusy, as that
    // round does not wait.
    EXPECT_FALSE(file.lock.held());
    EXPECT_FALSE(dir.exists(kKeywordFileOnDisk));
  }
}

TEST_F(OpenKeywordFile, AZeroByteFileHoldsNothingAndCreateReplacesIt) {
  dir.write_file(kKeywordFileOnDisk, "");
  EXPECT_EQ(open(KeywordOpen::kRead), KwResult::kMissing);
  EXPECT_EQ(open(KeywordOpen::kWrite), KwResult::kMissing);
  // Neither mode that refuses to create may touch the file, not even to fill in an empty one.
  EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), "");
  ASSERT_EQ(open(KeywordOpen::kCreate), KwResult::kOk);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
  EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), empty_keyword_file());
}

// The name is found in any letter case, so the new file has to take over the spelling that is
// there. Built as "TALMERON.fil" instead, it would stand beside the old one on a system that tells
// case apart, and the entries would show both.
TEST_F(OpenKeywordFile, AZeroByteFileInAnotherCaseIsReplacedUnderItsOwnName) {
  dir.write_file("talmeron.FIL", "");
#ifndef _WIN32
  ::chmod("talmeron.FIL", 0640);
#endif
  ASSERT_EQ(open(KeywordOpen::kCreate), KwResult::kOk);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{kKeywordLockName, "talmeron.FIL"}));
  EXPECT_EQ(dir.read_file("talmeron.FIL"), empty_keyword_file());
#ifndef _WIN32
  // Windows files have no mode bits.
  struct stat st {};
  ASSERT_EQ(::stat("talmeron.FIL", &st), 0);
  // The mode set above must survive the replacement: the file is a new one moved into place, so it
  // does not get the old bits by itself.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif
}

// Only a missing or 0-byte file may be built anew. A single byte is already enough to count as
// somebody's data, so even kCreate must leave it alone.
TEST_F(OpenKeywordFile, AFileThatIsNoKeywordFileIsNeverReplaced) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"text", "SAT\r\nORBIT\r\n"},
      {"one byte", "U"},
      {"header only", "\x55\x4B\x01\x00\x0A\x00"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write_file(kKeywordFileOnDisk, c.bytes);
    // kCreate goes first: had it replaced the bytes, the two later modes would open the new file
    // and fail the check too.
    for (KeywordOpen how : {KeywordOpen::kCreate, KeywordOpen::kWrite, KeywordOpen::kRead}) {
      EXPECT_EQ(open(how), KwResult::kCannotOpen);
      // The result only says that opening failed; the library's own reason has to be there for the
      // caller to print.
      EXPECT_NE(rf_errno, RF_OK);
      EXPECT_FALSE(file.lock.held());
    }
    // Compared after all three modes have run, so a change made by one of them is caught here.
    EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), c.bytes);
  }
  ASSERT_EQ(std::remove(kKeywordFileOnDisk), 0);
  ASSERT_TRUE(std::filesystem::create_directory(kKeywordFileOnDisk));
  // A folder with the file's name exists but cannot be opened, so it gives kCannotOpen. kMissing
  // would wrongly invite a build.
  EXPECT_EQ(open(KeywordOpen::kCreate), KwResult::kCannotOpen);
  EXPECT_EQ(open(KeywordOpen::kRead), KwResult::kCannotOpen);
}

// The leftover has the build's own name. It must neither stop the new build nor leave any of its
// bytes in the result.
TEST_F(OpenKeywordFile, ABuildLeftByAKilledRunIsThrownAway) {
  dir.write_file(kKeywordFileBuildName, "half a fi");
  ASSERT_EQ(open(KeywordOpen::kCreate), KwResult::kOk);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
  EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), empty_keyword_file());
  EXPECT_FALSE(dir.exists(kKeywordFileBuildName));
}

TEST_F(OpenKeywordFile, AFailedBuildLeavesNothingBehind) {
  FaultEnv faults(system_env());
  ScopedEnv scoped(faults);
  // With each write failing, the build breaks off before there is anything whole to move into
  // place.
  faults.fail_all_writes();
  EXPECT_EQ(open(KeywordOpen::kCreate), KwResult::kCannotCreate);
  EXPECT_FALSE(file.lock.held());
  // The lock file stays, as lock files are not removed on release; the half-built file must be
  // gone.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{kKeywordLockName});
  // Without this the write fault would still strike first and the flush would not be tested.
  faults.clear();
  faults.fail_sync(1);  // the build's flush, before the move
  EXPECT_EQ(open(KeywordOpen::kCreate), KwResult::kCannotCreate);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{kKeywordLockName});
}

// What was not flushed to disk is dropped after the close. The file must still be whole, so the
// build has to sync its bytes and not rely on the system writing them later.
TEST_F(OpenKeywordFile, ABuiltFileSurvivesAPowerLoss) {
  FaultEnv faults(system_env());
  ScopedEnv scoped(faults);
  ASSERT_EQ(open(KeywordOpen::kCreate), KwResult::kOk);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
  faults.lose_unsynced_writes();
  EXPECT_EQ(dir.read_file(kKeywordFileOnDisk), empty_keyword_file());
}

TEST_F(OpenKeywordFile, AHeldLockIsWaitedForAtMostTheWaitGiven) {
  LockGuard other;
  ASSERT_EQ(lock_keyword_file(other, 0ms), KwResult::kOk);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(open(KeywordOpen::kCreate, 200ms), KwResult::kBusy);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound sits under the 200 ms asked for to allow for coarse timers. The upper one is
  // wide, so a slow machine passes and only a hang fails.
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 20s);
  EXPECT_FALSE(dir.exists(kKeywordFileOnDisk));  // nothing was created
  other.release();
  // After the release the same call succeeds, so the earlier timeout left nothing behind that
  // blocks a later open.
  EXPECT_EQ(open(KeywordOpen::kCreate, 200ms), KwResult::kOk);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
}

TEST_F(OpenKeywordFile, TheScanLockIsAnotherLock) {
  LockGuard scan;
  ASSERT_EQ(lock_scan(scan, 0ms), KwResult::kOk);
  EXPECT_TRUE(dir.exists(kScanLockName));
  LockGuard second;
  EXPECT_EQ(lock_scan(second, 0ms), KwResult::kBusy);
  // The scan lock is still held here. A scan needs the keyword file as well, so the two locks must
  // not shut each other out.
  ASSERT_EQ(open(KeywordOpen::kCreate), KwResult::kOk);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
}

TEST_F(OpenKeywordFile, ReadOnlyRefusesChanges) {
  make_keyword_file("", {{"Q1ABC", {"SAT"}}});
  ASSERT_EQ(open(KeywordOpen::kRead), KwResult::kOk);
  // Finding the user first gives the add a current record, so that the read-only mode is the one
  // thing left to refuse it.
  EXPECT_EQ(find_user(file.handle, user_key("Q1ABC")), KwResult::kOk);
  // The refusal comes back as the general write error; rf_errno carries the exact reason, checked
  // next.
  EXPECT_EQ(add_keyword_item(file.handle, "ORBIT"), KwResult::kWriteError);
  EXPECT_EQ(rf_errno, RF_READ_ONLY);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
}

TEST_F(OpenKeywordFile, AFailedCloseIsReportedAndTheLockStillGoes) {
  make_keyword_file("", {{"Q1ABC", {"SAT"}}});
  FaultEnv faults(system_env());
  ScopedEnv scoped(faults);
  ASSERT_EQ(open(KeywordOpen::kWrite), KwResult::kOk);
  faults.fail_close("TALMERON.fil");
  // The failure is reported once, from this call. The lock must go all the same, or other programs
  // would wait for a file nobody has open.
  EXPECT_EQ(close_keyword_file(file), KwResult::kWriteError);
  EXPECT_FALSE(file.lock.held());
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);  // closing twice does nothing
}

TEST_F(OpenKeywordFile, AFolderCanBeNamed) {
  make_dirs("BBS");
  ASSERT_EQ(open_keyword_file(file, KeywordOpen::kCreate, 0ms, "BBS"), KwResult::kOk);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
  // The lock file goes into the named folder too. Left in the current folder, it would not keep
  // out programs that were started inside "BBS".
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"BBS"});
  EXPECT_EQ(read_file("BBS/" + std::string(kKeywordFileOnDisk)), empty_keyword_file());
  EXPECT_TRUE(file_exists("BBS/" + std::string(kKeywordLockName)));
}

}  // namespace
}  // namespace talm
