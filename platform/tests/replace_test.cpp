// Tests of what a program needs to replace a file safely: the kind of a
// path, an open that never blocks on a FIFO, a flush, and the atomic replace
// that keeps owner, mode and symbolic links.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/env.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using talm::FileKind;
using talm::system_env;

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller goes on. An existing file is truncated, and binary mode keeps the
// bytes untranslated.
void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
// A file that cannot be opened reads as an empty string, so comparing the result with "old" or
// "new" also fails when the file is missing.
std::string get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What is neither a file nor a folder: a FIFO on POSIX; on Windows the
// device names, which name a device in every folder and with any extension.
#ifdef _WIN32
const std::vector<std::string> kNotFiles = {"NUL",        "nul.txt",     "SUB\\CON", "aux.dat",
                                            "Com1",       "LPT9.LOG",    "PRN",      "sub/con .txt",
                                            "\\\\.\\NUL", "C:\\BBS\\NUL"};
void make_not_files() {}
#else
const std::vector<std::string> kNotFiles = {"PIPE"};
// A failed ASSERT returns from this helper only; the calling test still runs on.
void make_not_files() { ASSERT_EQ(::mkfifo("PIPE", 0644), 0); }
#endif

TEST(EnvKind, TellsWhatAPathNames) {
  talm::TempDir dir;
  put("FILE.TXT", "x");
  fs::create_directory("SUB");
  make_not_files();
  // The file was made as FILE.TXT, so this also checks that the lookup ignores letter case.
  EXPECT_EQ(system_env().kind("file.txt"), FileKind::kRegular);
  EXPECT_EQ(system_env().kind("sub"), FileKind::kFolder);
  for (const std::string& path : kNotFiles) {
    EXPECT_EQ(system_env().kind(path), FileKind::kOther) << path;
  }
  EXPECT_EQ(system_env().kind("NONE"), FileKind::kMissing);
}

// Nothing holds the other end of the FIFO, so a plain blocking open for reading would hang here
// instead of failing.
TEST(EnvOpen, FifoAndFolderFailAtOnceAsNotRegular) {
  talm::TempDir dir;
  make_not_files();
  fs::create_directory("SUB");
  // A folder joins the list because open gives the same reason for it, whereas kind tells the two
  // apart.
  std::vector<std::string> paths = kNotFiles;
  paths.push_back("SUB");
  for (const std::string& path : paths) {
    for (auto access : {talm::Access::kRead, talm::Access::kReadWrite}) {
      // Set afresh for each attempt, so a reason left from the one before cannot satisfy the
      // check.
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
  // The argument is the path of the file, not of the folder that holds it.
  EXPECT_TRUE(system_env().sync_folder("NEW.DAT"));
}

#ifdef _WIN32
TEST(EnvReplace, MovesTheNewFileOverTheOldAndKeepsItsAttributes) {
  talm::TempDir dir;
  put("KEYS.FIL", "old");
  ASSERT_TRUE(::SetFileAttributesA("KEYS.FIL", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  put("KEYS.TMP", "new");
  // The new file starts without the hidden attribute, so finding it after the replace shows that
  // it came from the old file.
  ASSERT_TRUE(::SetFileAttributesA("KEYS.TMP", FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(system_env().replace("KEYS.TMP", "keys.fil"));  // found in any letter case
  EXPECT_EQ(get("KEYS.FIL"), "new");
  EXPECT_FALSE(fs::exists("KEYS.TMP"));
  EXPECT_NE(::GetFileAttributesA("KEYS.FIL") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(EnvReplace, RefusesADeviceEitherWay) {
  talm::TempDir dir;
  put("KEYS.TMP", "new");
  EXPECT_FALSE(system_env().replace("KEYS.TMP", "NUL"));
  // KEYS.TMP is now the target, so the refusal above must have left it in place; the last check
  // covers both calls.
  EXPECT_FALSE(system_env().replace("CON", "KEYS.TMP"));
  EXPECT_EQ(get("KEYS.TMP"), "new");
}
#else
TEST(EnvReplace, MovesTheNewFileOverTheOldAndKeepsItsMode) {
  talm::TempDir dir;
  put("KEYS.FIL", "old");
  ASSERT_EQ(::chmod("KEYS.FIL", 0640), 0);
  put("KEYS.TMP", "new");
  // The two modes differ, so 0640 at the end can only have come from the replaced file. Setting
  // them with chmod keeps the umask out of it.
  ASSERT_EQ(::chmod("KEYS.TMP", 0600), 0);
  ASSERT_TRUE(system_env().replace("KEYS.TMP", "keys.fil"));  // found in any letter case
  EXPECT_EQ(get("KEYS.FIL"), "new");
  EXPECT_FALSE(fs::exists("KEYS.TMP"));
  struct stat st {};
  ASSERT_EQ(::stat("KEYS.FIL", &st), 0);
  // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

TEST(EnvReplace, ReplacesTheTargetOfASymbolicLink) {
  talm::TempDir dir;
  fs::create_directory("REAL");
  put("REAL/KEYS.FIL", "old");
  std::error_code ec;
  // With an error code the call reports a refusal instead of throwing, which lets the test skip.
  fs::create_symlink("REAL/KEYS.FIL", "KEYS.FIL", ec);
  // Windows lets only some accounts make symbolic links.
  if (ec) GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
  put("KEYS.TMP", "new");
  ASSERT_TRUE(system_env().replace("KEYS.TMP", "KEYS.FIL"));
  // A bare rename onto KEYS.FIL would put a regular file where the link was and leave
  // REAL/KEYS.FIL holding "old".
  EXPECT_TRUE(fs::is_symlink("KEYS.FIL"));
  EXPECT_EQ(get("REAL/KEYS.FIL"), "new");
}

TEST(EnvReplace, MissingSourceLeavesTheTarget) {
  talm::TempDir dir;
  put("KEYS.FIL", "old");
  EXPECT_FALSE(system_env().replace("NONE.TMP", "KEYS.FIL"));
  EXPECT_EQ(get("KEYS.FIL"), "old");
}

// Here there is no old file to take a mode or attributes from, and that must not make the replace
// fail.
TEST(EnvReplace, CreatesTheTargetWhenMissing) {
  talm::TempDir dir;
  put("KEYS.TMP", "new");
  ASSERT_TRUE(system_env().replace("KEYS.TMP", "KEYS.FIL"));
  EXPECT_EQ(get("KEYS.FIL"), "new");
}

}  // namespace
