// Tests of the real Env: DOS path mapping (backslashes, letter case), open,
// create and open_or_create with their failure kinds, and positioned file
// access.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "platform/env.h"
#include "platform/env_wrapper.h"
#include "platform/fault_env.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Writes through the standard library rather than the Env, so that a fixture does not depend on
// the code being tested. An existing file is cut and rewritten, and the stream closes on return,
// so the bytes are there for the next call.
void write_fixture(const fs::path& path, const std::string& bytes) {
  // A bare name such as a.txt has an empty parent path; "." takes its place, a folder that already
  // exists.
  fs::create_directories(path.parent_path().empty() ? "." : path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Reads past the Env, in binary mode so that line ends stay as stored. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string read_fixture(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, exactly as the system stores them.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Expects a single read_at to fill a buffer of size() bytes. A short read fails the test without
// ending it, and the bytes not read stay zero in the result.
std::string read_all(talm::File& f) {
  std::string s(static_cast<size_t>(f.size()), '\0');
  EXPECT_EQ(f.read_at(0, s), static_cast<long long>(s.size()));
  return s;
}

// --- DOS paths -------------------------------------------------------------

struct DosPathCase {
  const char* name;
  std::vector<const char*> existing;  // files made before the lookup
  const char* asked;
  // Given to resolve_dos_path as its second argument: when true, the last part of the path stays
  // as asked even if a file matches it in another letter case.
  bool keep_last;
  // The exact text wanted on POSIX. On Windows it only names the file that the resolved path must
  // also reach.
  const char* expected;
};

class DosPathResolve : public testing::TestWithParam<DosPathCase> {};

// On Windows, whose file system finds a name in any letter case itself, the
// path keeps its letters and only gets backslashes; it still names the file
// that the POSIX mapping finds.
#ifdef _WIN32
std::string native(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}
#endif

TEST_P(DosPathResolve, MapsOntoExistingNames) {
  talm::TempDir dir;
  for (const char* f : GetParam().existing) write_fixture(f, "x");
  const std::string resolved = talm::resolve_dos_path(GetParam().asked, GetParam().keep_last);
#ifdef _WIN32
  EXPECT_EQ(resolved, native(GetParam().asked));
  std::error_code ec;
  // Two paths can only be compared as files if they exist; a case such as MissingKeptAsGiven,
  // whose file is never made, checks the text alone.
  if (fs::exists(GetParam().expected)) {
    EXPECT_TRUE(fs::equivalent(resolved, GetParam().expected, ec));
  }
#else
  EXPECT_EQ(resolved, GetParam().expected);
#endif
}

// In MissingKeptAsGiven, SUB still maps to sub, but NoSuch matches nothing, so the rest keeps its
// letters and only gets slashes. In DotDotKept the path is not shortened: the lookup goes on
// through the ".." and maps the second SUB as well. The case's name becomes part of the test's
// name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    DosPath, DosPathResolve,
    testing::Values(
        DosPathCase{"BackslashesAndCase",
                    {"sub/Dir/file.txt"},
                    "SUB\\DIR\\FILE.TXT",
                    false,
                    "sub/Dir/file.txt"},
        DosPathCase{
            "SlashesWork", {"sub/Dir/file.txt"}, "SUB/dir/File.Txt", false, "sub/Dir/file.txt"},
        DosPathCase{"ExactNameWins", {"file", "FILE"}, "FILE", false, "FILE"},
        DosPathCase{
            "MissingKeptAsGiven", {"sub/a"}, "SUB\\NoSuch\\B.TXT", false, "sub/NoSuch/B.TXT"},
        DosPathCase{"KeepLastKeepsName", {"sub/old.txt"}, "SUB\\OLD.TXT", true, "sub/OLD.TXT"},
        DosPathCase{"DotDotKept", {"sub/x"}, "SUB\\..\\SUB\\X", false, "sub/../sub/x"},
        DosPathCase{"CurrentDirKept", {"a.txt"}, ".\\A.TXT", false, "./a.txt"}),
    [](const testing::TestParamInfo<DosPathCase>& p) { return p.param.name; });

TEST(DosPath, AbsolutePathKeepsRoot) {
  talm::TempDir dir;
  write_fixture("Data/Keys.Fil", "x");
  const std::string root = dir.path();
  // Only the part after the root is spelled in another case, so the wanted text is the root
  // unchanged plus the stored names. The second argument is left at its default, under which the
  // last name is mapped too.
  const std::string resolved = talm::resolve_dos_path(root + "\\DATA\\KEYS.FIL");
#ifdef _WIN32
  EXPECT_EQ(resolved, native(root + "\\DATA\\KEYS.FIL"));
  EXPECT_TRUE(fs::equivalent(resolved, "Data/Keys.Fil"));
#else
  EXPECT_EQ(resolved, root + "/Data/Keys.Fil");
#endif
}

// --- Env -------------------------------------------------------------------

TEST(EnvOpen, FindsFileUnderOtherLetterCase) {
  talm::TempDir dir;
  write_fixture("TALMERON.FIL", "content");
  // Starts as a failure, so that the kNone expected below must have been set by open: a success
  // reports its kind too.
  talm::OpenFailure why = talm::OpenFailure::kOther;
  auto f = talm::env().open("TALMERON.fil", talm::Access::kRead, &why);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(why, talm::OpenFailure::kNone);
  EXPECT_EQ(read_all(*f), "content");
}

TEST(EnvOpen, FindsBackslashPathInSubfolders) {
  talm::TempDir dir;
  write_fixture("sub/Dir/file.txt", "deep");
  // The reason may be left out by passing null for it.
  auto f = talm::env().open("SUB\\DIR\\FILE.TXT", talm::Access::kRead, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(*f), "deep");
}

TEST(EnvOpen, FailureKinds) {
  talm::TempDir dir;
  fs::create_directory("folder");
  struct Case {
    const char* path;
    talm::OpenFailure why;
  } cases[] = {
      {"MISSING.TXT", talm::OpenFailure::kNotFound},
      {"NOSUCH\\FILE.TXT", talm::OpenFailure::kNotFound},
      {"folder", talm::OpenFailure::kNotRegular},  // a folder is no file
  };
  for (const Case& c : cases) {
    // Starts at kNone in each round, so that a kind left over from the case before cannot pass for
    // this one.
    talm::OpenFailure why = talm::OpenFailure::kNone;
    EXPECT_EQ(talm::env().open(c.path, talm::Access::kReadWrite, &why), nullptr) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
  // Asking for write access must not bring the missing file into being.
  EXPECT_FALSE(fs::exists("MISSING.TXT"));
}

TEST(EnvOpen, ReadOnlyAccessRefusesWrites) {
  talm::TempDir dir;
  write_fixture("a.txt", "abc");
  auto f = talm::env().open("A.TXT", talm::Access::kRead, nullptr);
  ASSERT_NE(f, nullptr);
  const std::string more = "zz";
  // The open itself succeeds; it is the write that is refused.
  EXPECT_FALSE(f->write_at(0, more));
  f.reset();
  EXPECT_EQ(read_fixture("a.txt"), "abc");
}

TEST(EnvCreate, KeepsTheExactName) {
  talm::TempDir dir;
  fs::create_directory("Sub");
  // The two parts of the path are treated differently: SUB finds the existing folder Sub, while
  // the new file's name is stored letter for letter.
  auto f = talm::env().create("SUB\\New.Fil", nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->close());
  // The folder is listed because opening the file by name would not show which letters were stored
  // on a system that ignores case.
  EXPECT_EQ(names_in("Sub"), std::set<std::string>{"New.Fil"});
}

TEST(EnvCreate, RefusesAnExistingFileInAnyLetterCase) {
  talm::TempDir dir;
  for (const char* asked : {"talmeron.fil", "TALMERON.FIL", "Talmeron.Fil"}) {
    write_fixture("talmeron.fil", "old");
    talm::OpenFailure why = talm::OpenFailure::kNone;
    EXPECT_EQ(talm::env().create(asked, &why), nullptr) << asked;
    EXPECT_EQ(why, talm::OpenFailure::kExists) << asked;
    // On a system that tells letter cases apart, a plain create of TALMERON.FIL would succeed and
    // leave two files. The listing shows that no second one appeared, and the next check that the
    // old bytes were not cut.
    EXPECT_EQ(names_in("."), std::set<std::string>{"talmeron.fil"}) << asked;
    EXPECT_EQ(read_fixture("talmeron.fil"), "old") << asked;
  }
}

TEST(EnvCreate, MissingFolderIsNotFound) {
  talm::TempDir dir;
  talm::OpenFailure why = talm::OpenFailure::kNone;
  // The missing folder is not made on the way.
  EXPECT_EQ(talm::env().create("NOSUCH\\NEW.FIL", &why), nullptr);
  EXPECT_EQ(why, talm::OpenFailure::kNotFound);
}

TEST(EnvOpenOrCreate, OpensExistingUnderOtherCaseAndCreatesMissing) {
  talm::TempDir dir;
  write_fixture("MAIL.IMP", "first\n");
  {
    auto f = talm::env().open_or_create("mail.imp", nullptr);
    ASSERT_NE(f, nullptr);
    // The old content is still there, so opening an existing file this way does not cut it.
    EXPECT_EQ(read_all(*f), "first\n");
  }
  {
    auto f = talm::env().open_or_create("New.Imp", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size(), 0);
  }
  // Two names, not three: mail.imp reached MAIL.IMP instead of adding a file beside it.
  EXPECT_EQ(names_in("."), (std::set<std::string>{"MAIL.IMP", "New.Imp"}));
}

TEST(EnvRemove, RemovesUnderOtherLetterCase) {
  talm::TempDir dir;
  write_fixture("OLD.FIL", "x");
  EXPECT_TRUE(talm::env().remove("old.fil"));
  EXPECT_FALSE(fs::exists("OLD.FIL"));
  // Nothing matches the name any more, and removing a missing file reports false.
  EXPECT_FALSE(talm::env().remove("old.fil"));
}

TEST(EnvFile, PositionedReadsAndWrites) {
  talm::TempDir dir;
  auto f = talm::env().create("DATA.BIN", nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size(), 0);
  ASSERT_TRUE(f->write_at(0, std::string("hello")));
  // A write past the end grows the file; the gap reads as zero bytes.
  ASSERT_TRUE(f->write_at(8, std::string("XY")));
  EXPECT_EQ(f->size(), 10);
  EXPECT_EQ(read_all(*f), std::string("hello\0\0\0XY", 10));
  // Overwrites bytes 1 and 2 in place, which turns hello into hELlo; the bytes around them stay.
  ASSERT_TRUE(f->write_at(1, std::string("EL")));

  std::string buf(4, '?');
  EXPECT_EQ(f->read_at(0, buf), 4);
  EXPECT_EQ(buf, "hELl");
  // Short at the end, nothing past it, an error for a negative position.
  EXPECT_EQ(f->read_at(8, buf), 2);
  // Only the two bytes reported as read are compared; the rest of the buffer is not part of the
  // result.
  EXPECT_EQ(buf.substr(0, 2), "XY");
  EXPECT_EQ(f->read_at(10, buf), 0);
  EXPECT_EQ(f->read_at(-1, buf), -1);
  EXPECT_FALSE(f->write_at(-1, std::string("z")));

  ASSERT_TRUE(f->truncate(3));
  EXPECT_EQ(f->size(), 3);
  // A negative size is refused and leaves the three bytes alone, as the last check of the content
  // shows.
  EXPECT_FALSE(f->truncate(-1));
  EXPECT_TRUE(f->lock_exclusive());
  EXPECT_TRUE(f->close());
  EXPECT_EQ(read_fixture("DATA.BIN"), "hEL");
}

// A write has reached the system when write_at returns: another handle of
// the same file sees it before the writer is closed.
TEST(EnvFile, WritesAreNotBuffered) {
  talm::TempDir dir;
  auto writer = talm::env().create("LIVE.BIN", nullptr);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->write_at(0, std::string("now")));
  EXPECT_EQ(read_fixture("LIVE.BIN"), "now");
}

// A reader learns where the file ends from what is there when it reads, not
// from its size at open: bytes another writer added since are read, and a
// cut is seen.
TEST(EnvFile, ReadsSeeTheFileAsItIsNow) {
  talm::TempDir dir;
  write_fixture("GROW.BIN", "abc");
  auto reader = talm::env().open("GROW.BIN", talm::Access::kRead, nullptr);
  auto writer = talm::env().open("GROW.BIN", talm::Access::kReadWrite, nullptr);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(writer, nullptr);
  // Larger than the file ever gets here, so each read is bounded by the file's end at that moment:
  // 3 bytes at first, then 8, then 2.
  std::string buf(16, '?');
  EXPECT_EQ(reader->read_at(0, buf), 3);
  ASSERT_TRUE(writer->write_at(3, std::string("defgh")));
  EXPECT_EQ(reader->read_at(0, buf), 8);
  EXPECT_EQ(buf.substr(0, 8), "abcdefgh");
  EXPECT_EQ(reader->read_at(6, buf), 2);
  ASSERT_TRUE(writer->truncate(2));
  EXPECT_EQ(reader->read_at(0, buf), 2);
  // Position 5 now lies past the end at 2, which gives 0 bytes and not an error.
  EXPECT_EQ(reader->read_at(5, buf), 0);
  ASSERT_TRUE(writer->write_at(2, std::string("XYZW")));
  // The file is now abXYZW, 6 bytes, so 5 are left from position 1.
  EXPECT_EQ(reader->read_at(1, buf), 5);
  EXPECT_EQ(buf.substr(0, 5), "bXYZW");
}

// A copy between files gives the bytes that reads and writes would, both
// between files of the system (copied by the system) and through a wrapper
// (copied through the program): from any position, stopping at the end of
// the source, into the middle or past the end of the target; a failed
// write fails the copy.
TEST(EnvFile, CopyGivesWhatReadsAndWritesWould) {
  talm::TempDir dir;
  // The pattern repeats only every 251 bytes, which is prime, so a block copied from a place that
  // is off by a power of two does not match.
  std::string source(300 * 1024 + 7, '\0');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 131 % 251);
  struct Case {
    // The first three are the request. The last is the answer wanted, which is smaller than length
    // when the source ends first.
    long long pos, length, target_pos, copied;
  } cases[] = {
      {0, static_cast<long long>(source.size()), 0, static_cast<long long>(source.size())},
      {5, 100, 3, 100},
      {70000, 200000, 10, 200000},
      {static_cast<long long>(source.size()) - 9, 100, 20, 9},  // the source ends first
      {static_cast<long long>(source.size()), 10, 0, 0},
  };
  // No fault is armed during the loop; there it serves only as a wrapper, which makes the copy go
  // through the program.
  talm::FaultEnv faults(talm::system_env());
  for (bool wrapped : {false, true}) {
    for (const Case& c : cases) {
      write_fixture("FROM.BIN", source);
      write_fixture("TO.BIN", "0123456789abcdefghij");
      std::string want = read_fixture("TO.BIN");
      const std::string part =
          source.substr(static_cast<size_t>(c.pos), static_cast<size_t>(c.copied));
      // Works out the target by hand. With pos 5, length 100 and target_pos 3, the 20 bytes grow
      // to 103: the first 3 stay and the other 100 come from the source. A target that is already
      // long enough keeps its tail.
      if (want.size() < static_cast<size_t>(c.target_pos) + part.size()) {
        want.resize(static_cast<size_t>(c.target_pos) + part.size());
      }
      want.replace(static_cast<size_t>(c.target_pos), part.size(), part);
      // Holds the wrapper in place for this round only. It is declared before the two files, so
      // they are destroyed before the former Env comes back.
      std::optional<talm::ScopedEnv> scoped;
      if (wrapped) scoped.emplace(faults);
      auto from = talm::env().open("FROM.BIN", talm::Access::kRead, nullptr);
      auto to = talm::env().open("TO.BIN", talm::Access::kReadWrite, nullptr);
      ASSERT_NE(from, nullptr);
      ASSERT_NE(to, nullptr);
      EXPECT_EQ(from->copy_to(c.pos, c.length, *to, c.target_pos), c.copied) << wrapped;
      EXPECT_EQ(to->size(), static_cast<long long>(want.size())) << wrapped;
      to->close();
      EXPECT_EQ(read_fixture("TO.BIN"), want) << wrapped << " from " << c.pos;
    }
  }
  talm::ScopedEnv scoped(faults);
  auto from = talm::env().open("FROM.BIN", talm::Access::kRead, nullptr);
  auto to = talm::env().open("TO.BIN", talm::Access::kReadWrite, nullptr);
  // The copy has to take at least two writes for this to strike. The first lands and the second
  // fails, and the answer is then -1, not the number of bytes already copied.
  faults.fail_write(2);
  EXPECT_EQ(from->copy_to(0, 200000, *to, 0), -1);
  faults.clear();
}

TEST(EnvScoped, InstallsAndRestoresTheEnv) {
  // Overrides open alone; the other calls still go to the system's Env through the wrapper.
  struct NullEnv : talm::EnvWrapper {
    NullEnv() : EnvWrapper(talm::system_env()) {}
    std::unique_ptr<talm::File> open(const std::string&, talm::Access,
                                     talm::OpenFailure* why) override {
      if (why) *why = talm::OpenFailure::kAccessDenied;
      return nullptr;
    }
  } null_env;

  talm::TempDir dir;
  write_fixture("a.txt", "x");
  {
    talm::ScopedEnv scoped(null_env);
    EXPECT_EQ(&talm::env(), &null_env);
    // The file exists, so the null result can only come from null_env.
    EXPECT_EQ(talm::env().open("a.txt", talm::Access::kRead, nullptr), nullptr);
  }
  // The end of the block above destroyed scoped, which put the former Env back; the same open now
  // succeeds.
  EXPECT_EQ(&talm::env(), &talm::system_env());
  EXPECT_NE(talm::env().open("a.txt", talm::Access::kRead, nullptr), nullptr);
}

}  // namespace
