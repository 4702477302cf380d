// Tests of what a program needs to replace a file safely: the kind of a
// path, an open that never blocks on a FIFO, a flush, and the atomic replace
// that keeps owner, mode and symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/env.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using talm::FileKind;
using talm::system_env;

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EnvKind, TellsWhatAPathNames) {
  talm::TempDir dir;
  put("FILE.TXT", "x");
  fs::create_directory("SUB");
  ASSERT_EQ(::mkfifo("PIPE", 0644), 0);
  EXPECT_EQ(system_env().kind("file.txt"), FileKind::kRegular);
  EXPECT_EQ(system_env().kind("sub"), FileKind::kFolder);
  EXPECT_EQ(system_env().kind("PIPE"), FileKind::kOther);
  EXPECT_EQ(system_env().kind("NONE"), FileKind::kMissing);
}

TEST(EnvOpen, FifoAndFolderFailAtOnceAsNotRegular) {
  talm::TempDir dir;
  ASSERT_EQ(::mkfifo("PIPE", 0644), 0);
  fs::create_directory("SUB");
  for (const char* path : {"PIPE", "SUB"}) {
    for (auto access : {talm::Access::kRead, talm::Access::kReadWrite}) {
      talm::OpenFailure why = talm::OpenFailure::kNone;
      EXPECT_EQ(system_env().open(path, access, &why), nullptr) << path;
      EXPECT_EQ(why, talm::OpenFailure::kNotRegular) << path;
    }
  }
}

TEST(EnvFile, SyncSucceedsOnAWrittenFile) {
  talm::TempDir dir;
  auto f = system_env().create("NEW.DAT", nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->write_at(0, std::string("abc")));
  EXPECT_TRUE(f->sync());
  EXPECT_TRUE(system_env().sync_folder("NEW.DAT"));
}

TEST(EnvReplace, MovesTheNewFileOverTheOldAndKeepsItsMode) {
  talm::TempDir dir;
  put("KEYS.FIL", "old");
  ASSERT_EQ(::chmod("KEYS.FIL", 0640), 0);
  put("KEYS.TMP", "new");
  ASSERT_EQ(::chmod("KEYS.TMP", 0600), 0);
  ASSERT_TRUE(system_env().replace("KEYS.TMP", "keys.fil"));  // found in any letter case
  EXPECT_EQ(get("KEYS.FIL"), "new");
  EXPECT_FALSE(fs::exists("KEYS.TMP"));
  struct stat st {};
  ASSERT_EQ(::stat("KEYS.FIL", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(EnvReplace, ReplacesTheTargetOfASymbolicLink) {
  talm::TempDir dir;
  fs::create_directory("REAL");
  put("REAL/KEYS.FIL", "old");
  fs::create_symlink("REAL/KEYS.FIL", "KEYS.FIL");
  put("KEYS.TMP", "new");
  ASSERT_TRUE(system_env().replace("KEYS.TMP", "KEYS.FIL"));
  EXPECT_TRUE(fs::is_symlink("KEYS.FIL"));
  EXPECT_EQ(get("REAL/KEYS.FIL"), "new");
}

TEST(EnvReplace, MissingSourceLeavesTheTarget) {
  talm::TempDir dir;
  put("KEYS.FIL", "old");
  EXPECT_FALSE(system_env().replace("NONE.TMP", "KEYS.FIL"));
  EXPECT_EQ(get("KEYS.FIL"), "old");
}

TEST(EnvReplace, CreatesTheTargetWhenMissing) {
  talm::TempDir dir;
  put("KEYS.TMP", "new");
  ASSERT_TRUE(system_env().replace("KEYS.TMP", "KEYS.FIL"));
  EXPECT_EQ(get("KEYS.FIL"), "new");
}

}  // namespace
