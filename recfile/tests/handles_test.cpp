// Tests of handles, rf_open, rf_create and rf_close: handle numbering and
// reuse, every way an open or a create is refused, the ".fil" name rule,
// letter case of file names, read-only files and bad handles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "recfile/recfile.h"
#include "recfile/tests/fixture.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

Bytes read_file(const fs::path& path) { return rf::test::file_bytes(path.string()); }
void write_file(const fs::path& path, const Bytes& bytes) {
  rf::test::write_file(path.string(), bytes);
}

// Low byte first, so le16(163) gives A3 00. Only the low 16 bits of v are kept, and a negative
// word is passed by its bit pattern: 0xFFFF stands for -1.
Bytes le16(unsigned v) { return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Lists the current directory, so a test needs its temp folder to be current when it calls this.
// Folders are listed as well as files, and the set makes comparisons independent of directory
// order.
std::set<std::string> files_here() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// The list reads: alphabet 2, one key part of length 6 at offset 0, and -1 to close the parts. The
// first 1 asks for chains, which gives the file the magic bytes 55 4B; the second is the index
// count.
int create_keyword_file(const char* name) { return rf_create(name, 1, 1, {2, 6, 0, -1}); }

// The empty keyword file as rf_create writes it.
Bytes keyword_file() {
  // Word offsets that the damage cases rely on: 0 magic, 2 index count, 4 area size (10), 6 root
  // position (16), 8 alphabet, 10 part count, 12 part length, 14 part offset. The root follows at
  // 16: a tag, 40 slots of 4 bytes and the closing word 163, so the file has 179 bytes. The
  // explicit lengths are needed because the literals contain NUL bytes.
  return Bytes("\x55\x4B\x01\x00\x0A\x00\x10\x00\x02\x00\x01\x00\x06\x00\x00\x00", 16) + "\x30" +
         Bytes(160, '\0') + Bytes("\xA3\x00", 2);
}

// --- Handle numbers --------------------------------------------------------

TEST(HandlesNumbers, LowestFreeSlotIsReused) {
  talm::TempDir dir;
  for (const char* n : {"A", "B", "C"}) ASSERT_EQ(create_keyword_file(n), 1);

  const int first = rf_open("A", 1, 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(rf_close(first), 1);
  // The slot given back by the close is handed out again instead of 2.
  EXPECT_EQ(rf_open("A", 1, 0), 1);

  EXPECT_EQ(rf_open("B", 1, 0), 2);
  // Closing 1 while 2 stays open leaves a gap. C must fill it, and the next open must go past the
  // used 2 to 3.
  EXPECT_EQ(rf_close(1), 1);
  EXPECT_EQ(rf_open("C", 1, 0), 1);
  EXPECT_EQ(rf_open("A", 1, 0), 3);

  // Each handle still names its own file.
  char buf[8];
  // Handle 1 now belongs to C and handle 2 to B, so a record added through 2 must be absent
  // through 1. A mix-up after the reuse of slot 1 would show here.
  EXPECT_EQ(rf_add(2, "BBBBBB", 6), 1);
  EXPECT_EQ(rf_find(1, buf, {"BBBBBB"}), 0);
  EXPECT_EQ(rf_errno, RF_NOT_FOUND);
  EXPECT_EQ(rf_find(2, buf, {"BBBBBB"}), 6);
  for (int h : {1, 2, 3}) EXPECT_EQ(rf_close(h), 1);
}

TEST(HandlesNumbers, FailedOpenTakesNoSlot) {
  talm::TempDir dir;
  for (const char* n : {"KEPT", "OTHER", "NEXT"}) ASSERT_EQ(create_keyword_file(n), 1);
  write_file("EMPTY.fil", "");
  write_file("JUNK.fil", "not a record file");
  // This handle stays open during the failures below, so slot 2 is the lowest free one throughout.
  // If any failed open kept its slot, NEXT would get a higher number than 2.
  const int kept = rf_open("KEPT", 1, 0);
  ASSERT_EQ(kept, 1);
  EXPECT_EQ(rf_open("MISSING", 1, 0), 0);
  EXPECT_EQ(rf_open("EMPTY", 1, 0), 0);
  EXPECT_EQ(rf_open("JUNK", 1, 0), 0);
  // The file is sound here and only the index is wrong: -1 is negative, and 1 equals the index
  // count, so just index 0 exists.
  EXPECT_EQ(rf_open("OTHER", 1, -1), 0);
  EXPECT_EQ(rf_open("OTHER", 1, 1), 0);
  const int next = rf_open("NEXT", 1, 0);
  EXPECT_EQ(next, 2);
  EXPECT_EQ(rf_close(next), 1);
  EXPECT_EQ(rf_close(kept), 1);
}

TEST(HandlesClose, BadHandlesAreRefused) {
  talm::TempDir dir;
  ASSERT_EQ(create_keyword_file("KEYS"), 1);
  const int h = rf_open("KEYS", 1, 0);
  ASSERT_EQ(h, 1);
  ASSERT_EQ(rf_close(h), 1);
  // Covers zero, a negative number, the handle just closed (1), a slot not opened in this test (2)
  // and numbers far beyond the handles in use.
  for (int bad : {0, -1, h, h + 1, 32767, 1 << 20}) {
    // Reset before each call, so that the code checked below must come from this call and not from
    // the one before.
    rf_errno = RF_OK;
    EXPECT_EQ(rf_close(bad), 0) << bad;
    EXPECT_EQ(rf_errno, RF_BAD_HANDLE) << bad;
  }
  // The other operations check the handle the same way.
  char buf[8];
  rf_errno = RF_OK;
  EXPECT_EQ(rf_add(h, "DL1ABC", 6), 0);
  EXPECT_EQ(rf_errno, RF_BAD_HANDLE);
  rf_errno = RF_OK;
  EXPECT_EQ(rf_next(h, buf), 0);
  EXPECT_EQ(rf_errno, RF_BAD_HANDLE);
}

// A program may end without closing its record file (a failure path that
// exits at once): the end of the program must not crash.
TEST(HandlesClose, ProgramEndsCleanlyWithAFileStillOpen) {
  talm::TempDir dir;
  ASSERT_EQ(create_keyword_file("KEYS"), 1);
  // The statement runs in a child process. std::exit runs the static destructors while the file is
  // still open, which is the path under test. A failed open leaves through std::_Exit with code 3
  // instead, so it cannot pass for the expected 0.
  EXPECT_EXIT(
      {
        if (rf_open("KEYS", 1, 0) < 1) std::_Exit(3);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// rf_errno is RF_OK after every success, whatever it held before.
TEST(HandlesErrno, OkAfterEverySuccess) {
  talm::TempDir dir;
  rf_errno = RF_BAD_MAGIC;
  ASSERT_EQ(create_keyword_file("KEYS"), 1);
  EXPECT_EQ(rf_errno, RF_OK);
  // This failure leaves an error in rf_errno, which the successful open after it has to clear.
  ASSERT_EQ(rf_open("MISSING", 1, 0), 0);
  const int h = rf_open("KEYS", 1, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(rf_errno, RF_OK);
  rf_errno = RF_NOT_FOUND;
  ASSERT_EQ(rf_add(h, "DL1ABC", 6), 1);
  EXPECT_EQ(rf_errno, RF_OK);
  rf_errno = RF_EXISTS;
  ASSERT_EQ(rf_close(h), 1);
  EXPECT_EQ(rf_errno, RF_OK);
}

// --- rf_open failures ------------------------------------------------------

struct OpenCase {
  // Becomes the suffix of the test name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  Bytes content;  // of KEYS.fil; "-" for no file at all
  int index;
  // The rf_errno value expected after the refused open.
  int code;
};

// The keyword file with some bytes replaced.
Bytes damaged(size_t at, const Bytes& bytes) {
  // Overwrites without changing the length, so the file stays at 179 bytes and all other offsets
  // still hold. For example, damaged(8, le16(4)) changes only the alphabet word. The range from at
  // must lie inside the file.
  Bytes b = keyword_file();
  b.replace(at, bytes.size(), bytes);
  return b;
}

// A one-index file whose descriptor area holds the given words, followed
// by a root node of alphabet 2.
Bytes with_descriptors(unsigned index_count, const std::vector<unsigned>& words) {
  // The area size is computed from the words, two bytes each, so it always agrees with what is
  // written. The root position inside words is up to the caller: it has to be 6 plus the area size
  // to be sound, for example 18 for six words.
  Bytes b =
      Bytes("\x55\x4B", 2) + le16(index_count) + le16(2 * static_cast<unsigned>(words.size()));
  for (unsigned w : words) b += le16(w);
  return b + "\x30" + Bytes(160, '\0') + le16(163);
}

class HandlesOpenRefused : public testing::TestWithParam<OpenCase> {};

TEST_P(HandlesOpenRefused, FailsWithItsCodeAndLeavesFileAlone) {
  talm::TempDir dir;
  const OpenCase& c = GetParam();
  // "-" is distinct from empty content: the Empty case still writes a file, of zero bytes.
  if (c.content != "-") write_file("KEYS.fil", c.content);
  rf_errno = RF_OK;
  EXPECT_EQ(rf_open("KEYS", 1, c.index), 0);
  EXPECT_EQ(rf_errno, c.code);
  if (c.content != "-") {
    // The open asked for write access, so this also shows that a refused open changes nothing in
    // the file.
    EXPECT_EQ(read_file("KEYS.fil"), c.content);
  } else {
    EXPECT_TRUE(files_here().empty());
  }
  // Nothing is left open: the next open gets the first handle.
  ASSERT_EQ(create_keyword_file("OTHER"), 1);
  // The refused open must not have kept slot 1.
  const int h = rf_open("OTHER", 1, 0);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(rf_close(h), 1);
}

// Most cases change one word of a sound file, so the code can be traced to that word. A count of 0
// or 0xFFFF (-1) leaves no valid index and gives RF_BAD_INDEX, while 11 gives RF_BAD_DESCRIPTORS.
// An area of 6 bytes holds the three words of the index but not its part; two parts would need 14
// bytes where the area has 10. In AreaLongerThanParts the root position 18 matches the 12-byte
// area, but one part uses only 10 of those bytes.
INSTANTIATE_TEST_SUITE_P(
    Handles, HandlesOpenRefused,
    testing::Values(OpenCase{"Missing", "-", 0, RF_OPEN_FAILED},
                    // A negative index is refused before the file is looked at.
                    OpenCase{"NegativeIndexMissingFile", "-", -1, RF_BAD_INDEX},
                    OpenCase{"NegativeIndex", keyword_file(), -1, RF_BAD_INDEX},
                    OpenCase{"IndexEqualsCount", keyword_file(), 1, RF_BAD_INDEX},
                    OpenCase{"IndexFarTooLarge", keyword_file(), 10, RF_BAD_INDEX},
                    OpenCase{"Empty", "", 0, RF_EMPTY_FILE},
                    OpenCase{"BadMagic", damaged(0, "XK"), 0, RF_BAD_MAGIC},
                    OpenCase{"MagicZero", damaged(0, Bytes(2, '\0')), 0, RF_BAD_MAGIC},
                    OpenCase{"SwappedMagic", damaged(0, Bytes("\x4B\x55", 2)), 0, RF_BAD_MAGIC},
                    OpenCase{"MagicM", damaged(0, Bytes("\x55\x4D", 2)), 0, RF_BAD_MAGIC},
                    OpenCase{"TextFile", "DL1ABC SAT ORBIT\r\n", 0, RF_BAD_MAGIC},
                    OpenCase{"ShorterThanHeader", Bytes("\x55\x4B\x01", 3), 0, RF_BAD_MAGIC},
                    OpenCase{"ZeroIndexes", damaged(2, le16(0)), 0, RF_BAD_INDEX},
                    OpenCase{"NegativeIndexCount", damaged(2, le16(0xFFFF)), 0, RF_BAD_INDEX},
                    OpenCase{"ElevenIndexes", damaged(2, le16(11)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"HeaderOnly", keyword_file().substr(0, 6), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"AreaCutShort", keyword_file().substr(0, 12), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"RootCutShort", keyword_file().substr(0, 100), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"SizeLargerThanFile", damaged(4, le16(0x7FFE)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"SizeMaximal", damaged(4, le16(0xFFFF)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"SizeOdd", damaged(4, le16(9)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"SizeZero", damaged(4, le16(0)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"SizeTooSmallForParts", damaged(4, le16(6)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"Alphabet4", damaged(8, le16(4)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"AlphabetHuge", damaged(8, le16(0x8002)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"NoKeyParts", damaged(10, le16(0)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"MorePartsThanArea", damaged(10, le16(2)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"PartLengthZero", damaged(12, le16(0)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"RootMisplaced", damaged(6, le16(17)), 0, RF_BAD_DESCRIPTORS},
                    OpenCase{"RootPastEnd", damaged(6, le16(0x7000)), 0, RF_BAD_DESCRIPTORS},
                    // Ten indexes claimed in a two-byte area: nothing past the
                    // area may be read as a descriptor.
                    OpenCase{"TenIndexesInTwoBytes",
                             Bytes("UK", 2) + le16(10) + le16(2) + le16(0x10) + Bytes(600, '\0'), 0,
                             RF_BAD_DESCRIPTORS},
                    OpenCase{"AreaLongerThanParts", with_descriptors(1, {18, 2, 1, 6, 0, 0}), 0,
                             RF_BAD_DESCRIPTORS}),
    [](const testing::TestParamInfo<OpenCase>& p) { return p.param.name; });

TEST(HandlesOpen, AreaWithTwoPartsIsSound) {
  // The counterpart of the damaged areas above: the same words, consistent.
  talm::TempDir dir;
  // Seven words make a 14-byte area, so the root lies at 6 + 14 = 20. The index has alphabet 2 and
  // two parts: length 3 at offset 0 and length 3 at offset 3.
  write_file("KEYS.fil", with_descriptors(1, {20, 2, 2, 3, 0, 3, 3}));
  const int h = rf_open("KEYS", 1, 0);
  EXPECT_GT(h, 0) << rf_errno;
  EXPECT_EQ(rf_close(h), 1);
}

TEST(HandlesOpen, ReadOnlyRefusesEveryChange) {
  talm::TempDir dir;
  ASSERT_EQ(create_keyword_file("KEYS"), 1);
  int h = rf_open("KEYS", 1, 0);
  ASSERT_EQ(rf_add(h, "DL1ABC", 6), 1);
  ASSERT_EQ(rf_add_item(h, "SAT", 3), 1);
  ASSERT_EQ(rf_close(h), 1);
  // Taken after the close, so that it holds the finished file that the read-only session must
  // leave as it is.
  const Bytes before = read_file("KEYS.fil");

  h = rf_open("KEYS", 0, 0);
  ASSERT_GT(h, 0);
  char buf[16];
  EXPECT_EQ(rf_add(h, "DL2XYZ", 6), 0);
  EXPECT_EQ(rf_errno, RF_READ_ONLY);
  // Makes the record current first. Otherwise the refusal of rf_add_item could come from having no
  // current element instead of from the read-only open.
  ASSERT_EQ(rf_find(h, buf, {"DL1ABC"}), 6);
  EXPECT_EQ(rf_add_item(h, "ORBIT", 5), 0);
  EXPECT_EQ(rf_errno, RF_READ_ONLY);
  EXPECT_EQ(rf_rewrite(h, "DL1ABD", 6), 0);
  EXPECT_EQ(rf_errno, RF_READ_ONLY);
  // Moves on to the item SAT and leaves its three bytes in buf, which the delete below passes on.
  ASSERT_EQ(rf_next_item(h, buf), 3);
  EXPECT_EQ(rf_delete(h, std::span<const char>(buf, 3)), 0);
  EXPECT_EQ(rf_errno, RF_READ_ONLY);
  EXPECT_EQ(rf_close(h), 1);
  EXPECT_EQ(read_file("KEYS.fil"), before);
}

// --- File names ------------------------------------------------------------

TEST(HandlesNames, FilIsAddedOnlyWhenTheNameHasNoDot) {
  talm::TempDir dir;
  fs::create_directories("inner");
  fs::create_directories("sub.d");
  struct Case {
    const char* asked;
    const char* stored;  // relative to the temp folder
  } cases[] = {
      {"TALMERON", "TALMERON.fil"}, {"KEYS.DAT", "KEYS.DAT"},
      {"NOEXT.", "NOEXT."},         {"sub.d\\KEYS", "sub.d/KEYS"},  // a dot in a folder counts
      {"..\\KEYS", "KEYS"},                                         // from inside "inner"
  };
  for (const Case& c : cases) {
    // rfind with position 0 tests only the start of the name. Names that begin with ".." are used
    // from inside "inner", so that they lead back to the temp folder.
    const bool from_inner = std::string(c.asked).rfind("..", 0) == 0;
    if (from_inner) fs::current_path("inner");
    EXPECT_EQ(create_keyword_file(c.asked), 1) << c.asked << ": " << rf_errno;
    const int h = rf_open(c.asked, 1, 0);
    EXPECT_GT(h, 0) << c.asked << ": " << rf_errno;
    EXPECT_EQ(rf_close(h), 1);
    // Back to the temp folder before the check, because the stored names and the later cases are
    // relative to it.
    if (from_inner) fs::current_path(dir.path());
    EXPECT_EQ(read_file(c.stored), keyword_file()) << c.asked;
  }
  // Names that would exist if the extension had been added despite a dot, or if ".." had not been
  // followed out of "inner".
  EXPECT_FALSE(fs::exists("KEYS.DAT.fil"));
  EXPECT_FALSE(fs::exists("sub.d/KEYS.fil"));
  EXPECT_FALSE(fs::exists("KEYS.fil"));
  EXPECT_FALSE(fs::exists("inner/KEYS"));
}

TEST(HandlesNames, OpenFindsTheFileInAnotherLetterCase) {
  talm::TempDir dir;
  // The open looks for TALMERON.fil, which differs from this name only in the case of the
  // extension.
  write_file("TALMERON.FIL", keyword_file());
  const int h = rf_open("TALMERON", 1, 0);
  ASSERT_GT(h, 0) << rf_errno;
  EXPECT_EQ(rf_add(h, "DL1ABC", 6), 1);
  EXPECT_EQ(rf_close(h), 1);
  // One name in the folder shows that no second file was made beside it. A size above 179, that of
  // an empty keyword file, shows that the record went into this one.
  EXPECT_EQ(files_here(), std::set<std::string>{"TALMERON.FIL"});
  EXPECT_GT(read_file("TALMERON.FIL").size(), 179u);
}

TEST(HandlesNames, BackslashPathReachesSubfolder) {
  talm::TempDir dir;
  fs::create_directories("bbs/Data");
  // The existing folders are found in any letter case and keep their own spelling, while the new
  // file takes its name as typed.
  ASSERT_EQ(create_keyword_file("BBS\\DATA\\TALMERON"), 1) << rf_errno;
  EXPECT_EQ(read_file("bbs/Data/TALMERON.fil"), keyword_file());
  const int h = rf_open("bbs\\data\\talmeron", 1, 0);
  EXPECT_GT(h, 0) << rf_errno;
  EXPECT_EQ(rf_close(h), 1);
}

TEST(HandlesNames, NamesOverFiftyNineCharactersAreRefused) {
  talm::TempDir dir;
  const std::string fits(55, 'N');  // 59 with ".fil"
  const std::string over(56, 'N');  // 60 with ".fil"
  EXPECT_EQ(create_keyword_file(fits.c_str()), 1) << rf_errno;
  const int h = rf_open(fits.c_str(), 1, 0);
  EXPECT_GT(h, 0) << rf_errno;
  EXPECT_EQ(rf_close(h), 1);

  // A name that is too long gives RF_BAD_ARGUMENT from rf_create but RF_OPEN_FAILED from rf_open,
  // even when such a file exists.
  EXPECT_EQ(create_keyword_file(over.c_str()), 0);
  EXPECT_EQ(rf_errno, RF_BAD_ARGUMENT);
  EXPECT_EQ(files_here(), std::set<std::string>{fits + ".fil"});
  // A file of that name made by other means is still not opened.
  write_file(over + ".fil", keyword_file());
  EXPECT_EQ(rf_open(over.c_str(), 1, 0), 0);
  EXPECT_EQ(rf_errno, RF_OPEN_FAILED);
  // 57 + 4 = 61 characters. The name has its own dot and gets no ".fil", so the limit also holds
  // for names used as given.
  const std::string over_with_dot = std::string(57, 'N') + ".DAT";
  write_file(over_with_dot, keyword_file());
  EXPECT_EQ(rf_open(over_with_dot.c_str(), 1, 0), 0);
  EXPECT_EQ(rf_errno, RF_OPEN_FAILED);
}

// --- rf_create failures ----------------------------------------------------

TEST(HandlesCreate, ExistingFileIsLeftByteForByte) {
  const struct {
    const char* existing;
    const char* asked;
  } cases[] = {
      {"TALMERON.fil", "TALMERON"},
      {"TALMERON.FIL", "TALMERON"},  // another letter case is the same file
      {"talmeron.fil", "Talmeron"},
      {"KEYS.DAT", "keys.dat"},
  };
  for (const auto& c : cases) {
    talm::TempDir dir;
    const Bytes old = "some bytes that are no record file";
    write_file(c.existing, old);
    rf_errno = RF_OK;
    EXPECT_EQ(create_keyword_file(c.asked), 0) << c.asked;
    EXPECT_EQ(rf_errno, RF_EXISTS) << c.asked;
    // A single name, in its old spelling, shows that the file was neither renamed nor joined by
    // one in another letter case.
    EXPECT_EQ(files_here(), std::set<std::string>{c.existing}) << c.asked;
    EXPECT_EQ(read_file(c.existing), old) << c.asked;
  }
}

TEST(HandlesCreate, ExistingEmptyFileIsNotReplaced) {
  talm::TempDir dir;
  // Existence alone decides, not size: a file of zero bytes also blocks the create.
  write_file("TALMERON.fil", "");
  EXPECT_EQ(create_keyword_file("TALMERON"), 0);
  EXPECT_EQ(rf_errno, RF_EXISTS);
  EXPECT_EQ(read_file("TALMERON.fil"), "");
}

struct CreateCase {
  const char* name;
  int index_count;
  // For each index: the alphabet, then pairs of length and offset, then a negative word where the
  // next length would stand.
  std::vector<int16_t> list;
};

class HandlesCreateRefused : public testing::TestWithParam<CreateCase> {};

TEST_P(HandlesCreateRefused, BadArgumentAndNoFile) {
  talm::TempDir dir;
  rf_errno = RF_OK;
  EXPECT_EQ(rf_create("KEYS", 1, GetParam().index_count, GetParam().list), 0);
  EXPECT_EQ(rf_errno, RF_BAD_ARGUMENT);
  // The arguments must be refused before anything is left on disk, not even an empty or partial
  // file.
  EXPECT_TRUE(files_here().empty());
}

// The cases break the count, the alphabet, a length, an offset or the end of the list.
// ElevenIndexes has eleven valid groups, so only the count is wrong. In LengthNegativeAtStart the
// -1 comes where the first length is due, which would leave an index without parts. The EndsAfter
// cases stop in the middle of an index, and TooFewIndexes has one group where two are announced.
INSTANTIATE_TEST_SUITE_P(
    Handles, HandlesCreateRefused,
    testing::Values(
        CreateCase{"ZeroIndexes", 0, {2, 6, 0, -1}},
        CreateCase{"ElevenIndexes", 11, {2,  6,  0, -1, 2,  6,  0, -1, 2,  6,  0, -1, 2,  6, 0,
                                         -1, 2,  6, 0,  -1, 2,  6, 0,  -1, 2,  6, 0,  -1, 2, 6,
                                         0,  -1, 2, 6,  0,  -1, 2, 6,  0,  -1, 2, 6,  0,  -1}},
        CreateCase{"NegativeIndexCount", -1, {2, 6, 0, -1}},
        CreateCase{"Alphabet4", 1, {4, 6, 0, -1}},
        CreateCase{"AlphabetNegative", 1, {-1, 6, 0, -1}},
        CreateCase{"LengthZero", 1, {2, 0, 0, -1}}, CreateCase{"LengthNegativeAtStart", 1, {2, -1}},
        CreateCase{"NegativeOffset", 1, {2, 6, -1, -1}},
        CreateCase{"SecondPartLengthZero", 1, {2, 6, 0, 0, 3, -1}},
        CreateCase{"SecondPartNegativeOffset", 1, {2, 6, 0, 3, -2, -1}},
        CreateCase{"SecondIndexBad", 2, {2, 6, 0, -1, 4, 6, 0, -1}}, CreateCase{"EmptyList", 1, {}},
        CreateCase{"EndsAfterAlphabet", 1, {2}}, CreateCase{"EndsAfterLength", 1, {2, 6}},
        CreateCase{"EndsWithoutClosingWord", 1, {2, 6, 0}},
        CreateCase{"TooFewIndexes", 2, {2, 6, 0, -1}},
        // Ten printable indexes with many parts push the last root past
        // the first 32767 bytes, where no root may lie.
        CreateCase{"RootsBeyond32767", 10,
                   [] {
                     std::vector<int16_t> l;
                     for (int i = 0; i < 10; ++i) {
                       l.push_back(3);
                       // Each part takes 4 bytes in the area, so the first root lies at 6 + 10 x 6
                       // + 8000 x 4 = 32066. Roots of this alphabet take 399 bytes: the second
                       // starts at 32465, but the third would start at 32864, past the limit.
                       for (int p = 0; p < 800; ++p) l.insert(l.end(), {1, 0});
                       l.push_back(-1);
                     }
                     return l;
                   }()}),
    [](const testing::TestParamInfo<CreateCase>& p) { return p.param.name; });

TEST(HandlesCreate, WordsAfterTheLastIndexAreNotRead) {
  talm::TempDir dir;
  // Reading stops at the -1 that closes the one announced index. If 99 were taken as the alphabet
  // of another index, the create would be refused.
  ASSERT_EQ(rf_create("TALMERON", 1, 1, {2, 6, 0, -1, 99, -5, 0}), 1) << rf_errno;
  EXPECT_EQ(read_file("TALMERON.fil"), keyword_file());
}

TEST(HandlesCreate, MissingFolderIsAccessDenied) {
  talm::TempDir dir;
  EXPECT_EQ(create_keyword_file("NOSUCH\\KEYS"), 0);
  EXPECT_EQ(rf_errno, RF_ACCESS_DENIED);
  // The listing includes folders, so this also shows that NOSUCH was not created on the way.
  EXPECT_TRUE(files_here().empty());
}

}  // namespace
