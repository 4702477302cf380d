// Tests of the record file frame: the bytes rf_create writes (header,
// descriptor area, root nodes), the accepted magic words, the bytes of an
// appended record and item, the checks of the element reader, and that a
// failed write is never reported as a success.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fault_env.h"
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

void patch(const fs::path& path, size_t at, const Bytes& bytes) {
  Bytes b = read_file(path);
  b.replace(at, bytes.size(), bytes);
  write_file(path, b);
}

Bytes le16(unsigned v) { return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
Bytes le32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return le16(u & 0xFFFF) + le16(u >> 16);
}
// An empty root node of index i with s slots.
Bytes root_node(int i, int s) {
  return Bytes(1, static_cast<char>('0' + i)) + Bytes(4 * static_cast<size_t>(s), '\0') +
         le16(4 * static_cast<unsigned>(s) + 3);
}

std::vector<std::string> files_here() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  return names;
}

// The empty keyword file, written out byte by byte.
Bytes keyword_file_bytes() {
  const Bytes header("\x55\x4B\x01\x00\x0A\x00", 6);
  const Bytes descriptors("\x10\x00\x02\x00\x01\x00\x06\x00\x00\x00", 10);
  Bytes root = "\x30" + Bytes(160, '\0') + Bytes("\xA3\x00", 2);
  return header + descriptors + root;
}

int create_keyword_file(const char* name = "TALMERON") {
  return rf_create(name, 1, 1, {2, 6, 0, -1});
}

// --- What rf_create writes -------------------------------------------------

TEST(FrameCreate, KeywordFileIsExactly179Bytes) {
  talm::TempDir dir;
  rf_errno = RF_NOT_FOUND;
  ASSERT_EQ(create_keyword_file(), 1);
  EXPECT_EQ(rf_errno, RF_OK);
  const Bytes expected = keyword_file_bytes();
  ASSERT_EQ(expected.size(), 179u);
  EXPECT_EQ(read_file("TALMERON.fil"), expected);

  const int h = rf_open("TALMERON", 1, 0);
  ASSERT_GT(h, 0) << rf_errno;
  EXPECT_EQ(rf_errno, RF_OK);
  // No element is current after the open, and the index holds no record.
  char buf[16];
  EXPECT_EQ(rf_add_item(h, "RADIO", 5), 0);
  EXPECT_EQ(rf_errno, RF_NO_CURRENT);
  EXPECT_EQ(rf_next_item(h, buf), 0);
  EXPECT_EQ(rf_errno, RF_NO_CURRENT);
  EXPECT_EQ(rf_next(h, buf), 0);
  EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
  EXPECT_EQ(rf_find_from(h, buf, {""}), 0);
  EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
  EXPECT_EQ(rf_close(h), 1);
  EXPECT_EQ(read_file("TALMERON.fil"), expected);
}

// Each alphabet gives its own node size: 4 x slots + 3.
TEST(FrameCreate, RootNodeSizeFollowsAlphabet) {
  const struct {
    int16_t alphabet;
    int slots;
  } cases[] = {{0, 30}, {1, 13}, {2, 40}, {3, 99}};
  for (const auto& c : cases) {
    talm::TempDir dir;
    ASSERT_EQ(rf_create("ONE", 0, 1, {c.alphabet, 3, 1, -1}), 1) << c.alphabet;
    const Bytes expected = Bytes("\x54\x4B\x01\x00\x0A\x00", 6) + le16(16) + le16(c.alphabet) +
                           le16(1) + le16(3) + le16(1) + root_node(0, c.slots);
    EXPECT_EQ(read_file("ONE.fil"), expected) << c.alphabet;
  }
}

TEST(FrameCreate, SeveralIndexesAndPartsLaidOutInOrder) {
  talm::TempDir dir;
  // Index 0: digits, one part (4, 0). Index 1: printable, parts (2, 4), (3, 0).
  ASSERT_EQ(rf_create("TWO", 0, 2, {1, 4, 0, -1, 3, 2, 4, 3, 0, -1}), 1);
  const Bytes header("\x54\x4B\x02\x00\x18\x00", 6);        // descriptor_size 24
  const Bytes descriptors = le16(30) + le16(1) + le16(1) +  // root 30, digits, 1 part
                            le16(85) + le16(3) + le16(2) +  // root 30 + 55
                            le16(4) + le16(0) +             // index 0's part
                            le16(2) + le16(4) + le16(3) + le16(0);
  EXPECT_EQ(read_file("TWO.fil"), header + descriptors + root_node(0, 13) + root_node(1, 99));
}

TEST(FrameCreate, TenIndexesGetTagsZeroToNine) {
  talm::TempDir dir;
  std::vector<int16_t> list;
  for (int i = 0; i < 10; ++i)
    list.insert(list.end(), {static_cast<int16_t>(i % 4), 2, static_cast<int16_t>(i), -1});
  ASSERT_EQ(rf_create("TEN", 1, 10, list), 1);
  const Bytes file = read_file("TEN.fil");
  const int slots[] = {30, 13, 40, 99};
  size_t root = 6 + 2 * (3 * 10 + 2 * 10);
  ASSERT_EQ(file.substr(0, 6), Bytes("\x55\x4B\x0A\x00", 4) + le16(100));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(file.substr(6 + 6 * static_cast<size_t>(i), 6),
              le16(static_cast<unsigned>(root)) + le16(static_cast<unsigned>(i % 4)) + le16(1))
        << i;
    EXPECT_EQ(file.substr(6 + 60 + 4 * static_cast<size_t>(i), 4),
              le16(2) + le16(static_cast<unsigned>(i)))
        << i;
    const int s = slots[i % 4];
    EXPECT_EQ(file.substr(root, 4 * static_cast<size_t>(s) + 3), root_node(i, s)) << i;
    root += 4 * static_cast<size_t>(s) + 3;
  }
  EXPECT_EQ(file.size(), root);
  // Every index of the file works.
  const int h = rf_open("TEN", 1, 9);
  ASSERT_GT(h, 0) << rf_errno;
  EXPECT_EQ(rf_add(h, "ABCDEFGHIJKL", 12), 1) << rf_errno;
  EXPECT_EQ(rf_close(h), 1);
}

// --- Magic words -----------------------------------------------------------

struct MagicCase {
  const char* name;
  Bytes magic;
  bool chains;
};

class FrameMagic : public testing::TestWithParam<MagicCase> {};

TEST_P(FrameMagic, AcceptedWordsSelectChainsByBitZero) {
  talm::TempDir dir;
  ASSERT_EQ(rf_create("KEYS", GetParam().chains ? 1 : 0, 1, {2, 6, 0, -1}), 1);
  patch("KEYS.fil", 0, GetParam().magic);

  const int h = rf_open("KEYS", 1, 0);
  ASSERT_GT(h, 0) << rf_errno;
  ASSERT_EQ(rf_add(h, "DL1ABC", 6), 1) << rf_errno;
  if (GetParam().chains) {
    EXPECT_EQ(rf_add_item(h, "SAT", 3), 1) << rf_errno;
  } else {
    EXPECT_EQ(rf_add_item(h, "SAT", 3), 0);
    EXPECT_EQ(rf_errno, RF_NO_CHAINS);
  }
  ASSERT_EQ(rf_close(h), 1);

  // The record is framed with links exactly when the file has chains, and
  // the header keeps the magic word it had.
  const Bytes file = read_file("KEYS.fil");
  EXPECT_EQ(file.substr(0, 2), GetParam().magic);
  const Bytes links = GetParam().chains ? le32(0) + le32(179 + 21) : Bytes();
  const unsigned total = GetParam().chains ? 21 : 13;
  EXPECT_EQ(file.substr(179, total),
            Bytes(1, '\0') + links + le16(6) + le16(0) + "DL1ABC" + le16(total));

  const int again = rf_open("KEYS", 0, 0);
  ASSERT_GT(again, 0) << rf_errno;
  char buf[16];
  EXPECT_EQ(rf_find(again, buf, {"DL1ABC"}), 6) << rf_errno;
  EXPECT_EQ(rf_next_item(again, buf), GetParam().chains ? 3 : 0);
  EXPECT_EQ(rf_errno, GetParam().chains ? RF_OK : RF_NO_CHAINS);
  EXPECT_EQ(rf_close(again), 1);
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameMagic,
                         testing::Values(MagicCase{"PlainK", Bytes("\x54\x4B", 2), false},
                                         MagicCase{"ChainsK", Bytes("\x55\x4B", 2), true},
                                         MagicCase{"PlainL", Bytes("\x54\x4C", 2), false},
                                         MagicCase{"ChainsL", Bytes("\x55\x4C", 2), true}),
                         [](const testing::TestParamInfo<MagicCase>& p) { return p.param.name; });

// --- Elements as appended --------------------------------------------------

TEST(FrameElement, RecordAndItemBytes) {
  talm::TempDir dir;
  ASSERT_EQ(create_keyword_file(), 1);
  const int h = rf_open("TALMERON", 1, 0);
  ASSERT_GT(h, 0);
  ASSERT_EQ(rf_add(h, "DL1ABC", 6), 1);
  ASSERT_EQ(rf_add_item(h, "RADIO", 5), 1);
  ASSERT_EQ(rf_add_item(h, "X", 1), 1);
  ASSERT_EQ(rf_close(h), 1);

  const Bytes file = read_file("TALMERON.fil");
  const Bytes record =
      Bytes(1, '\0') + le32(0) + le32(200) + le16(6) + le16(0) + "DL1ABC" + le16(21);
  const Bytes radio = "\x02" + le32(179) + le32(220) + le16(5) + le16(0) + "RADIO" + le16(20);
  const Bytes x = "\x02" + le32(200) + le32(0) + le16(1) + le16(0) + "X" + le16(16);
  EXPECT_EQ(file.substr(179), record + radio + x);
  // The record sits in the root's slot for "D" (symbol 17); the rest of the
  // root stays empty.
  Bytes root = keyword_file_bytes().substr(16);
  root.replace(1 + 4 * 17, 4, le32(179));
  EXPECT_EQ(file.substr(16, 163), root);

  // A one-byte item reads back, and the walk goes on to the end after it.
  const int again = rf_open("TALMERON", 0, 0);
  char buf[16];
  ASSERT_EQ(rf_find(again, buf, {"DL1ABC"}), 6);
  EXPECT_EQ(rf_next_item(again, buf), 5);
  EXPECT_EQ(rf_next_item(again, buf), 1);
  EXPECT_EQ(buf[0], 'X');
  EXPECT_EQ(rf_next_item(again, buf), 0);
  EXPECT_EQ(rf_errno, RF_OK);
  EXPECT_EQ(rf_close(again), 1);
}

TEST(FrameElement, FileWithoutChainsStoresNoLinks) {
  talm::TempDir dir;
  ASSERT_EQ(rf_create("PLAIN", 0, 1, {3, 4, 0, -1}), 1);
  const int h = rf_open("PLAIN", 1, 0);
  ASSERT_GT(h, 0);
  ASSERT_EQ(rf_add(h, "ab", 2), 1);  // shorter than the key: filled to 3 with a NUL end
  ASSERT_EQ(rf_add(h, "wxyz!", 5), 1);
  ASSERT_EQ(rf_close(h), 1);
  const size_t first = 16 + 399;
  const Bytes a = Bytes(1, '\0') + le16(3) + le16(0) + Bytes("ab\0", 3) + le16(10);
  const Bytes b = Bytes(1, '\0') + le16(5) + le16(0) + "wxyz!" + le16(12);
  EXPECT_EQ(read_file("PLAIN.fil").substr(first), a + b);
}

// The element reader refuses what cannot be an element, and the element it
// refused stays the current one.
TEST(FrameElement, ReaderRefusesDamagedFraming) {
  const size_t rec = 179;
  const struct {
    const char* what;
    size_t at;
    Bytes bytes;
  } cases[] = {
      {"data_length 0", rec + 9, le16(0)},       {"data past the end", rec + 9, le16(7)},
      {"slack past the end", rec + 11, le16(1)}, {"node tag as status", rec, "\x30"},
      {"unknown status bit", rec, "\x04"},
  };
  for (const auto& c : cases) {
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    int h = rf_open("TALMERON", 1, 0);
    ASSERT_EQ(rf_add(h, "DL1ABC", 6), 1);
    ASSERT_EQ(rf_close(h), 1);
    patch("TALMERON.fil", c.at, c.bytes);

    h = rf_open("TALMERON", 0, 0);
    ASSERT_GT(h, 0) << c.what;
    char buf[16] = {};
    EXPECT_EQ(rf_find(h, buf, {"DL1ABC"}), 0) << c.what;
    EXPECT_EQ(rf_errno, RF_READ_ERROR) << c.what;
    EXPECT_EQ(rf::test::current_position(h), static_cast<int32_t>(rec)) << c.what;
    char none[16] = {};
    EXPECT_EQ(std::memcmp(buf, none, sizeof buf), 0) << c.what;
    EXPECT_EQ(rf_close(h), 1);
  }
}

TEST(FrameElement, ReaderNeverWritesPastTheBuffer) {
  talm::TempDir dir;
  ASSERT_EQ(create_keyword_file(), 1);
  const int h = rf_open("TALMERON", 1, 0);
  ASSERT_EQ(rf_add(h, "DL1ABC", 6), 1);
  char buf[8] = {'-', '-', '-', '-', '-', '-', '-', '-'};
  EXPECT_EQ(rf_find(h, std::span<char>(buf, 5), {"DL1ABC"}), 0);
  EXPECT_EQ(rf_errno, RF_READ_ERROR);
  EXPECT_EQ(Bytes(buf, 8), "--------");
  EXPECT_EQ(rf_find(h, std::span<char>(buf, 6), {"DL1ABC"}), 6);
  EXPECT_EQ(Bytes(buf, 8), "DL1ABC--");
  EXPECT_EQ(rf_close(h), 1);
}

// --- Failed writes ---------------------------------------------------------

class FrameWriteFault : public testing::Test {
 protected:
  talm::TempDir dir_;
  talm::FaultEnv fault_{talm::system_env()};
  talm::ScopedEnv scoped_{fault_};
};

TEST_F(FrameWriteFault, FailedCreateLeavesNoFile) {
  // How many writes a good create makes, then each of them failing in turn.
  long long before = fault_.writes();
  ASSERT_EQ(create_keyword_file("PROBE"), 1);
  const long long writes = fault_.writes() - before;
  ASSERT_GT(writes, 0);
  ASSERT_TRUE(fs::remove("PROBE.fil"));

  for (long long n = 1; n <= writes; ++n) {
    fault_.fail_write(static_cast<int>(n));
    rf_errno = RF_OK;
    EXPECT_EQ(create_keyword_file(), 0) << n;
    EXPECT_EQ(rf_errno, RF_WRITE_ERROR) << n;
    EXPECT_TRUE(files_here().empty()) << n;
    fault_.clear();
  }
  fault_.fail_all_writes();
  EXPECT_EQ(create_keyword_file(), 0);
  EXPECT_EQ(rf_errno, RF_WRITE_ERROR);
  EXPECT_TRUE(files_here().empty());
}

// Adds DL1ABC with one item, then DL2XYZ, whose key shares a path with the
// first, so the add appends the record, a new node, and rewrites the root.
TEST_F(FrameWriteFault, FailedAddIsNeverASuccess) {
  auto prepare = [] {
    fs::remove("TALMERON.fil");
    EXPECT_EQ(create_keyword_file(), 1);
    const int h = rf_open("TALMERON", 1, 0);
    EXPECT_EQ(rf_add(h, "DL1ABC", 6), 1);
    EXPECT_EQ(rf_add_item(h, "SAT", 3), 1);
    return h;
  };
  int h = prepare();
  long long before = fault_.writes();
  ASSERT_EQ(rf_add(h, "DL2XYZ", 6), 1);
  const long long writes = fault_.writes() - before;
  ASSERT_GE(writes, 2);
  ASSERT_EQ(rf_close(h), 1);

  for (long long n = 1; n <= writes; ++n) {
    h = prepare();
    fault_.fail_write(static_cast<int>(n));
    EXPECT_EQ(rf_add(h, "DL2XYZ", 6), 0) << "write " << n;
    EXPECT_EQ(rf_errno, RF_WRITE_ERROR) << "write " << n;
    fault_.clear();
    ASSERT_EQ(rf_close(h), 1);

    // What was there before the failed add is still found.
    h = rf_open("TALMERON", 0, 0);
    char buf[16];
    EXPECT_EQ(rf_find(h, buf, {"DL1ABC"}), 6) << "write " << n << ": " << rf_errno;
    EXPECT_EQ(rf_next_item(h, buf), 3) << "write " << n;
    ASSERT_EQ(rf_close(h), 1);
  }
}

TEST_F(FrameWriteFault, FailedAddItemIsNeverASuccess) {
  auto prepare = [] {
    fs::remove("TALMERON.fil");
    EXPECT_EQ(create_keyword_file(), 1);
    const int h = rf_open("TALMERON", 1, 0);
    EXPECT_EQ(rf_add(h, "DL1ABC", 6), 1);
    EXPECT_EQ(rf_add_item(h, "SAT", 3), 1);
    EXPECT_EQ(rf_add_item(h, "ORBIT", 5), 1);
    char buf[16];
    // Stand on SAT, so the new item goes between two others.
    EXPECT_EQ(rf_find(h, buf, {"DL1ABC"}), 6);
    EXPECT_EQ(rf_next_item(h, buf), 3);
    return h;
  };
  int h = prepare();
  long long before = fault_.writes();
  ASSERT_EQ(rf_add_item(h, "RADIO", 5), 1);
  const long long writes = fault_.writes() - before;
  ASSERT_GE(writes, 3);
  ASSERT_EQ(rf_close(h), 1);

  for (long long n = 1; n <= writes; ++n) {
    h = prepare();
    fault_.fail_write(static_cast<int>(n));
    EXPECT_EQ(rf_add_item(h, "RADIO", 5), 0) << "write " << n;
    EXPECT_EQ(rf_errno, RF_WRITE_ERROR) << "write " << n;
    fault_.clear();
    ASSERT_EQ(rf_close(h), 1);
  }
}

}  // namespace
