// DIRMES.SYS records: decoding with bounded text fields, the binary search
// for the walk's start (also past 65,535 records), and the walk's filter on
// type, status and the marker.
#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fault_env.h"
#include "scanner/dir_record.h"
#include "scanner/directory_walk.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::bulletin;
using test::directory_bytes;
using test::TempDir;
using test::write_file;

// The numbers are stored low byte first: 78 56 34 12 at offset 2 reads as 0x12345678. Sender,
// addressee and subject start at offsets 62, 69 and 89, and the zero bytes left between them end
// the texts.
TEST(DirRecord, DecodesFieldsAtTheirOffsets) {
  std::string bytes(kDirRecordSize, '\0');
  bytes[0] = 'B';
  bytes[1] = 'Y';
  bytes.replace(2, 4, std::string("\x78\x56\x34\x12", 4));
  // The explicit count of 4 keeps the two NUL bytes, at which a string made from the literal alone
  // would end. The values FF and 80 have their top bits set, so a decoder that sign-extends a char
  // or uses a signed length gives something other than 0x800000FF.
  bytes.replace(6, 4, std::string("\xff\x00\x00\x80", 4));
  bytes.replace(62, 5, "Q1ABC");
  bytes.replace(69, 3, "ALL");
  bytes.replace(89, 10, "Radio news");
  DirRecord r =
      decode_dir_record(std::span<const char, kDirRecordSize>(bytes.data(), kDirRecordSize));
  EXPECT_EQ(r.type, 'B');
  EXPECT_EQ(r.status, 'Y');
  EXPECT_EQ(r.number, 0x12345678u);
  EXPECT_EQ(r.length, 0x800000FFu);
  EXPECT_EQ(r.from, "Q1ABC");
  EXPECT_EQ(r.to, "ALL");
  EXPECT_EQ(r.subject, "Radio news");
}

// A text that fills its room has no NUL after it. The sender owns bytes 62 to 68, the addressee 69
// to 88, and the subject 105 bytes from 89 on. The three are filled with different letters, so a
// read that runs past its room picks up the neighbour's letter and shows in the comparison.
TEST(DirRecord, TextWithoutNulStopsAtTheEndOfItsRoom) {
  std::string bytes(kDirRecordSize, 'x');
  bytes.replace(62, 7, "FFFFFFF");
  bytes.replace(69, 20, "TTTTTTTTTTTTTTTTTTTT");
  DirRecord r =
      decode_dir_record(std::span<const char, kDirRecordSize>(bytes.data(), kDirRecordSize));
  EXPECT_EQ(r.from, "FFFFFFF");
  EXPECT_EQ(r.to, "TTTTTTTTTTTTTTTTTTTT");
  EXPECT_EQ(r.subject, std::string(105, 'x'));
}

// Goes through encode and decode: 30 letters come back as 20, 9 as 7 and 200 as 105. The number is
// checked as well, since a text that was not cut would push later bytes out of place.
TEST(DirRecord, EncodeCutsTextsToTheirRoom) {
  DirRecord r = bulletin(7, std::string(30, 'T'), std::string(9, 'F'), std::string(200, 'S'));
  std::string bytes = encode_dir_record(r);
  // This has to stop the test on failure, because the span below reads kDirRecordSize bytes from
  // the string whatever its real length.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kDirRecordSize));
  DirRecord back =
      decode_dir_record(std::span<const char, kDirRecordSize>(bytes.data(), kDirRecordSize));
  EXPECT_EQ(back.to, std::string(20, 'T'));
  EXPECT_EQ(back.from, std::string(7, 'F'));
  EXPECT_EQ(back.subject, std::string(105, 'S'));
  EXPECT_EQ(back.number, 7u);
}

// Opens a directory file with the given bytes.
std::unique_ptr<File> directory_file(const TempDir& dir, const std::string& bytes) {
  write_file(dir / "DIRMES.SYS", bytes);
  return env().open(dir / "DIRMES.SYS", Access::kRead, nullptr);
}

// The records differ only in their number, the value the search compares with the marker. The n-th
// number given lands at record n once directory_bytes has put the header in front.
std::vector<DirRecord> numbered(std::initializer_list<uint32_t> numbers) {
  std::vector<DirRecord> out;
  for (uint32_t n : numbers) out.push_back(bulletin(n, "ALL", "Q1ABC", "s"));
  return out;
}

// The marker handed to the search and the record index expected back. Index 0 is the header, so
// the smallest start is 1.
struct StartCase {
  uint32_t last;
  uint64_t start;
};
// Keeps the test names short.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.last; }

class StartRecord : public ::testing::TestWithParam<StartCase> {};

// Records 1 to 5 numbered 10 to 50; record 0 is the header.
TEST_P(StartRecord, BeginsAtTheLastRecordNotAboveTheMarker) {
  TempDir dir;
  auto file = directory_file(dir, directory_bytes(numbered({10, 20, 30, 40, 50})));
  ASSERT_TRUE(file);
  // Marker 25 gives record 2: its number 20 is not above 25, while record 3 holds 30. Marker 5
  // lies below all the numbers and still gives 1, not the header.
  EXPECT_EQ(find_start_record(*file, GetParam().last), GetParam().start);
}

// The markers cover a value below the first number, each stored number, gaps between them, a value
// past the end and the largest 32-bit value, where adding 1 would wrap to 0.
INSTANTIATE_TEST_SUITE_P(Search, StartRecord,
                         ::testing::Values(StartCase{0, 1}, StartCase{5, 1}, StartCase{10, 1},
                                           StartCase{15, 1}, StartCase{20, 2}, StartCase{25, 2},
                                           StartCase{30, 3}, StartCase{40, 4}, StartCase{45, 4},
                                           StartCase{50, 5}, StartCase{99, 5},
                                           StartCase{0xFFFFFFFFu, 5}),
                         [](const auto& case_info) {
                           // GoogleTest needs unique names within a suite, so two cases with the
                           // same marker cannot stand in this list.
                           return "Last" + std::to_string(case_info.param.last);
                         });

// An empty file, a header alone, and a header with 100 stray bytes hold no whole bulletin record.
// The result is still 1, an index past the last whole record, so a returned start does not prove
// that there is a record to read.
TEST(StartRecord, SmallDirectoriesStartAtRecordOne) {
  TempDir dir;
  for (const std::string& bytes : {std::string(), std::string(kDirRecordSize, '\0'),
                                   std::string(kDirRecordSize + 100, '\0')}) {
    auto file = directory_file(dir, bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(find_start_record(*file, 1234), 1u) << bytes.size();
  }
}

// The cut record's first 100 bytes include its number, 30, which is exactly the marker. A search
// that probed it would answer 3. The count of 3 is made up of the header and the two whole
// records.
TEST(StartRecord, PartialRecordAtTheEndIsNotProbed) {
  TempDir dir;
  std::string bytes = directory_bytes(numbered({10, 20}));
  bytes += encode_dir_record(bulletin(30, "A", "B", "C")).substr(0, 100);
  auto file = directory_file(dir, bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(dir_record_count(*file), 3u);
  EXPECT_EQ(find_start_record(*file, 30), 2u);
}

// An index kept in 16 bits would wrap after 65,535, so all three expected starts lie above that.
// Record i has number 2i: marker 138000 is record 69000 itself, and 139999 falls between 139998
// and 140000 and so gives record 69999.
TEST(StartRecord, ReachesRecordsPastSixteenBitIndices) {
  TempDir dir;
  std::vector<DirRecord> records;
  for (uint32_t i = 1; i <= 70000; ++i) records.push_back(bulletin(i * 2, "ALL", "Q1ABC", "s"));
  auto file = directory_file(dir, directory_bytes(records));
  ASSERT_TRUE(file);
  EXPECT_EQ(find_start_record(*file, 69000 * 2), 69000u);
  EXPECT_EQ(find_start_record(*file, 69999 * 2 + 1), 69999u);
  EXPECT_EQ(find_start_record(*file, 0xFFFFFFFFu), 70000u);
}

// --- The walk --------------------------------------------------------------

std::vector<uint32_t> numbers_of(const WalkResult& walk) {
  std::vector<uint32_t> out;
  // The order of the matches is kept, so comparisons with this list check the sequence as well as
  // the selection.
  for (const DirRecord& r : walk.matches) out.push_back(r.number);
  return out;
}

// Type and status are compared with their letter case. Only a capital B is tested, which drops b,
// P and T, and the capital statuses K and A drop a bulletin while k and a do not. All ten records
// carry the keyword as addressee, so a missing number is due to type or status alone.
TEST(Walk, TestsOnlyEligibleBulletins) {
  TempDir dir;
  std::vector<DirRecord> records = {
      bulletin(1, "RADIO", "Q1ABC", "s", 'B', 'N'), bulletin(2, "RADIO", "Q1ABC", "s", 'b', 'N'),
      bulletin(3, "RADIO", "Q1ABC", "s", 'P', 'N'), bulletin(4, "RADIO", "Q1ABC", "s", 'B', 'K'),
      bulletin(5, "RADIO", "Q1ABC", "s", 'B', 'A'), bulletin(6, "RADIO", "Q1ABC", "s", 'B', 'k'),
      bulletin(7, "RADIO", "Q1ABC", "s", 'B', 'Y'), bulletin(8, "RADIO", "Q1ABC", "s", 'B', ' '),
      bulletin(9, "RADIO", "Q1ABC", "s", 'B', 'a'), bulletin(10, "RADIO", "Q1ABC", "s", 'T', 'N'),
  };
  write_file(dir / "DIRMES.SYS", directory_bytes(records));
  std::vector<std::string> keywords = {"RADIO"};
  std::optional<uint32_t> new_last;
  WalkResult walk = walk_directory(dir / "DIRMES.SYS", dir.path() + "/", 0, keywords, new_last);
  ASSERT_TRUE(walk.opened);
  EXPECT_EQ(numbers_of(walk), (std::vector<uint32_t>{1, 6, 7, 8, 9}));
  // Records that are not tested still move the marker.
  EXPECT_EQ(new_last, 10u);
}

// The search may start the walk at a record that is not above the marker, so the walk has to
// compare the numbers again. With marker 15 it starts at record 1, number 10, which is read but
// not tested, and then matches 20 and 30.
TEST(Walk, RecordsUpToTheMarkerAreReadButNotTested) {
  TempDir dir;
  write_file(dir / "DIRMES.SYS",
             directory_bytes({bulletin(10, "RADIO", "A", "s"), bulletin(20, "RADIO", "A", "s"),
                              bulletin(30, "RADIO", "A", "s")}));
  std::vector<std::string> keywords = {"RADIO"};
  struct Case {
    uint32_t last;
    std::vector<uint32_t> matches;
  };
  for (const Case& c : {Case{0, {10, 20, 30}}, Case{10, {20, 30}}, Case{15, {20, 30}},
                        Case{20, {30}}, Case{30, {}}, Case{99, {}}, Case{5, {10, 20, 30}}}) {
    std::optional<uint32_t> new_last;
    WalkResult walk = walk_directory(dir / "DIRMES.SYS", "", c.last, keywords, new_last);
    EXPECT_EQ(numbers_of(walk), c.matches) << "last " << c.last;
    // The new marker comes from the records read, not from the old marker: with 99 going in, 30
    // still comes out, although nothing matched.
    EXPECT_EQ(new_last, 30u) << "last " << c.last;
  }
}

// Numbers are compared with the marker passed in, not with the highest number met so far. With
// marker 0, number 20 is therefore still tested although 50 came before it, and the matches stay
// in file order.
TEST(Walk, OutOfOrderDirectoryStillTestsOnlyNewerNumbers) {
  TempDir dir;
  write_file(dir / "DIRMES.SYS",
             directory_bytes({bulletin(10, "RADIO", "A", "s"), bulletin(50, "RADIO", "A", "s"),
                              bulletin(20, "RADIO", "A", "s"), bulletin(60, "RADIO", "A", "s")}));
  std::vector<std::string> keywords = {"RADIO"};
  std::optional<uint32_t> new_last;
  WalkResult walk = walk_directory(dir / "DIRMES.SYS", "", 0, keywords, new_last);
  EXPECT_EQ(numbers_of(walk), (std::vector<uint32_t>{10, 50, 20, 60}));
  EXPECT_EQ(new_last, 60u);
}

// An empty file counts as opened, unlike a missing one. The new marker stays without a value,
// which lets a caller tell that no bulletin was read and keep the old marker.
TEST(Walk, EmptyOrHeaderOnlyDirectoryReadsNothing) {
  TempDir dir;
  std::vector<std::string> keywords = {"RADIO"};
  for (const std::string& bytes : {std::string(), directory_bytes({})}) {
    write_file(dir / "DIRMES.SYS", bytes);
    std::optional<uint32_t> new_last;
    WalkResult walk = walk_directory(dir / "DIRMES.SYS", "", 0, keywords, new_last);
    EXPECT_TRUE(walk.opened);
    EXPECT_TRUE(walk.matches.empty());
    EXPECT_FALSE(new_last.has_value());
  }
}

// The 193 bytes kept of the second record include its number and its whole addressee. If the walk
// used them, 2 would appear both among the matches and as the new marker.
TEST(Walk, PartialLastRecordIsIgnored) {
  TempDir dir;
  std::string bytes = directory_bytes({bulletin(1, "RADIO", "A", "s")});
  bytes += encode_dir_record(bulletin(2, "RADIO", "A", "s")).substr(0, 193);
  write_file(dir / "DIRMES.SYS", bytes);
  std::vector<std::string> keywords = {"RADIO"};
  std::optional<uint32_t> new_last;
  WalkResult walk = walk_directory(dir / "DIRMES.SYS", "", 0, keywords, new_last);
  EXPECT_EQ(numbers_of(walk), (std::vector<uint32_t>{1}));
  EXPECT_EQ(new_last, 1u);
}

TEST(Walk, ManyRecordsAcrossReadChunks) {
  TempDir dir;
  std::vector<DirRecord> records;
  for (uint32_t i = 1; i <= 1000; ++i) {
    // One match in every hundred records, ten in all, spreads the matches over the file. A record
    // skipped or read twice where two chunks meet would shift or repeat the numbers after it if
    // the walk lost its place.
    records.push_back(bulletin(i, i % 100 == 0 ? "RADIO" : "ALL", "A", "s"));
  }
  write_file(dir / "DIRMES.SYS", directory_bytes(records));
  std::vector<std::string> keywords = {"RADIO"};
  std::optional<uint32_t> new_last;
  WalkResult walk = walk_directory(dir / "DIRMES.SYS", "", 0, keywords, new_last);
  EXPECT_EQ(numbers_of(walk),
            (std::vector<uint32_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  EXPECT_EQ(new_last, 1000u);
}

TEST(Walk, ReadErrorEndsTheWalkLikeTheEnd) {
  TempDir dir;
  std::vector<DirRecord> records;
  for (uint32_t i = 1; i <= 1000; ++i) records.push_back(bulletin(i, "RADIO", "A", "s"));
  write_file(dir / "DIRMES.SYS", directory_bytes(records));
  FaultEnv faults(system_env());
  ScopedEnv scoped(faults);
  // Count the reads of the search, then fail the walk's second read.
  auto file = env().open(dir / "DIRMES.SYS", Access::kRead, nullptr);
  ASSERT_TRUE(file);
  long long before = faults.reads();
  // The walk makes this same search before it reads any records, so its reads have to be counted
  // first. If the search took 10 reads, the walk's own first read would be the 11th and the
  // failing one the 12th.
  ASSERT_EQ(find_start_record(*file, 0), 1u);
  long long search_reads = faults.reads() - before;
  faults.fail_read(static_cast<int>(search_reads) + 2);
  std::vector<std::string> keywords = {"RADIO"};
  std::optional<uint32_t> new_last;
  WalkResult walk = walk_directory(dir / "DIRMES.SYS", "", 0, keywords, new_last);
  ASSERT_TRUE(walk.opened);
  // Every record matches and the numbers run from 1 without gaps, so a last number equal to the
  // count of matches means that an unbroken run from the start was kept. The new marker stops at
  // the same record, which leaves the unread ones above it for a later walk.
  ASSERT_FALSE(walk.matches.empty());
  EXPECT_LT(walk.matches.size(), records.size());
  EXPECT_EQ(walk.matches.back().number, walk.matches.size());
  EXPECT_EQ(new_last, walk.matches.size());
}

// A failed open shows in the opened flag, and the new marker is left without a value.
TEST(Walk, MissingDirectoryIsReported) {
  TempDir dir;
  std::vector<std::string> keywords = {"RADIO"};
  std::optional<uint32_t> new_last;
  WalkResult walk = walk_directory(dir / "DIRMES.SYS", "", 0, keywords, new_last);
  EXPECT_FALSE(walk.opened);
  EXPECT_FALSE(new_last.has_value());
}

// Record 1 holds the keyword in its subject too. Its subject comes back in the stored letter case
// because the addressee test had already succeeded. Record 2 gets as far as the subject test,
// which leaves the upper-cased text in the result.
TEST(Walk, TestsStopAtTheFirstMatch) {
  TempDir dir;
  // The addressee matches: the subject is shown as stored.
  // The subject matches: it is shown upper-cased.
  write_file(dir / "DIRMES.SYS", directory_bytes({bulletin(1, "RADIO", "A", "Radio news"),
                                                  bulletin(2, "ALL", "A", "Packet radio news")}));
  std::vector<std::string> keywords = {"RADIO"};
  std::optional<uint32_t> new_last;
  WalkResult walk = walk_directory(dir / "DIRMES.SYS", "", 0, keywords, new_last);
  ASSERT_EQ(walk.matches.size(), 2u);
  EXPECT_EQ(walk.matches[0].subject, "Radio news");
  EXPECT_EQ(walk.matches[1].subject, "PACKET RADIO NEWS");
}

}  // namespace
}  // namespace talm
