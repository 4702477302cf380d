// Tests of damaged files: links that loop, lead past the end or to the wrong
// kind of thing, damaged node frames and element framing. Every walk ends,
// with RF_READ_ERROR or its normal end, and nothing is written through a bad
// position. The damage is made by patching a file that the library wrote.
#include <string>
#include <vector>

#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

// Symbols of alphabet 2.
int alnum(char c) {
  if (c >= '0' && c <= '9') return 4 + (c - '0');
  return 14 + (c - 'A');
}

// A keyword file with G0ABC (items A, B, C), G0XYZ (so G0ABC and G0XYZ sit
// two nodes down) and W1AW, closed, with the positions of its parts.
class DamageTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    g0abc = add(h, "G0ABC");
    for (const char* w : {"A", "B", "C"}) {
      ASSERT_EQ(rf_add_item(h, w, 1), 1);
      items.push_back(current_position(h));
    }
    g0xyz = add(h, "G0XYZ");
    n1 = g0xyz + kRecordSize;
    n2 = n1 + kAlnumNode;
    w1aw = add(h, "W1AW");
    ASSERT_EQ(rf_close(h), 1);
    end = static_cast<int32_t>(file_bytes().size());
    ASSERT_EQ(end, w1aw + kRecordSize);
  }

  static int32_t add(int h, const char* key) {
    const std::string r = callsign(key);
    EXPECT_EQ(rf_add(h, r.data(), 6), 1);
    return current_position(h);
  }

  int open(int writable = 1) const {
    const int h = rf_open(kName, writable, 0);
    EXPECT_GT(h, 0) << rf_errno;
    return h;
  }

  talm::TempDir dir;
  int32_t g0abc = 0, g0xyz = 0, n1 = 0, n2 = 0, w1aw = 0, end = 0;
  std::vector<int32_t> items;
};

// A forward link of an item, patched to lead somewhere else.
struct BadLink {
  const char* name;
  int item;       // whose forward link is patched (0 to 2)
  int32_t value;  // the link's new value
};

TEST_F(DamageTest, BrokenForwardLinksEndTheItemWalk) {
  const std::vector<BadLink> cases = {
      {"back to an earlier item", 2, items[0]},
      {"to itself", 1, items[1]},
      {"to the record", 0, g0abc},
      {"to another record", 2, w1aw},
      {"to a node", 2, n1},
      {"into the header", 2, 3},
      {"past the end", 2, end + 100},
      {"into the last bytes", 2, end - 3},
      {"negative", 1, -items[0]},
  };
  const std::string original = file_bytes();
  for (const BadLink& c : cases) {
    SCOPED_TRACE(c.name);
    patch(kFile, items[static_cast<size_t>(c.item)] + kForward, le32(c.value));
    const int h = open(0);
    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 6);
    int end_errno = -1;
    const std::vector<std::string> walked = items_on(h, &end_errno);
    EXPECT_LT(walked.size(), 1000u) << "the walk does not end";
    EXPECT_EQ(end_errno, RF_READ_ERROR);
    rf_close(h);
    write_file(kFile, original);
  }
}

// Standing on the item with the bad link, nothing is linked in through it.
void expect_add_refused(DamageTest& t, const std::vector<BadLink>& cases) {
  const std::string original = file_bytes();
  for (const BadLink& c : cases) {
    SCOPED_TRACE(c.name);
    patch(kFile, t.items[static_cast<size_t>(c.item)] + kForward, le32(c.value));
    const std::string damaged = file_bytes();
    const int h = t.open();
    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 6);
    for (int i = 0; i <= c.item; ++i) ASSERT_EQ(rf_next_item(h, buf), 1);
    EXPECT_EQ(rf_add_item(h, "X", 1), 0);
    EXPECT_EQ(rf_errno, RF_READ_ERROR);
    EXPECT_EQ(file_bytes(), damaged);
    rf_close(h);
    write_file(kFile, original);
  }
}

TEST_F(DamageTest, ForwardLinkOutsideTheFileStopsAnAdd) {
  expect_add_refused(*this, {{"into the header", 2, 3},
                             {"past the end", 2, end + 100},
                             {"into the last bytes", 2, end - 3},
                             {"negative", 1, -items[0]}});
}

TEST_F(DamageTest, ForwardLinkToSomethingElseStopsAnAdd) {
  expect_add_refused(
      *this, {{"to the record", 0, g0abc}, {"to another record", 2, w1aw}, {"to a node", 2, n1}});
}

// Deleting the record walks its chain to mark the items; that walk ends
// and marks nothing but the record's own items.
void expect_delete_marks_only_items(DamageTest& t, const std::vector<BadLink>& cases) {
  const std::string original = file_bytes();
  for (const BadLink& c : cases) {
    SCOPED_TRACE(c.name);
    patch(kFile, t.items[static_cast<size_t>(c.item)] + kForward, le32(c.value));
    const std::string damaged = file_bytes();
    const int h = t.open();
    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 6);
    rf_delete(h, buf);
    const std::string after = file_bytes();
    EXPECT_EQ(after.size(), damaged.size());
    for (int32_t other : {t.n1, t.n2, t.g0xyz, t.w1aw}) {
      EXPECT_EQ(after[static_cast<size_t>(other)], damaged[static_cast<size_t>(other)])
          << "marked at " << other;
    }
    std::vector<char> record(16);
    EXPECT_EQ(rf_find(h, record, {"W1AW"}), 6);
    EXPECT_EQ(rf_find(h, record, {"G0XYZ"}), 6);
    rf_close(h);
    write_file(kFile, original);
  }
}

TEST_F(DamageTest, DeletingARecordWithABrokenChainMarksOnlyItems) {
  expect_delete_marks_only_items(*this, {{"back to an earlier item", 2, items[0]},
                                         {"to itself", 1, items[1]},
                                         {"to the record", 0, g0abc},
                                         {"into the header", 2, 3},
                                         {"past the end", 2, end + 100},
                                         {"into the last bytes", 2, end - 3},
                                         {"negative", 1, -items[0]}});
}

TEST_F(DamageTest, DeletingARecordWhoseChainLeadsElsewhereMarksOnlyItems) {
  expect_delete_marks_only_items(*this, {{"to another record", 2, w1aw}, {"to a node", 2, n1}});
}

TEST_F(DamageTest, BadBackLinkStopsAnItemDelete) {
  patch(kFile, items[1] + kBack, le32(end + 50));
  const std::string damaged = file_bytes();
  const int h = open();
  std::vector<char> buf(16);
  ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 6);
  ASSERT_EQ(rf_next_item(h, buf), 1);
  ASSERT_EQ(rf_next_item(h, buf), 1);
  EXPECT_EQ(rf_delete(h, buf), 0);
  EXPECT_EQ(rf_errno, RF_READ_ERROR);
  EXPECT_EQ(file_bytes(), damaged);
  rf_close(h);
}

TEST_F(DamageTest, MoveWithABadLinkLeavesTheOldCopyLive) {
  patch(kFile, items[1] + kForward, le32(end + 50));
  const int h = open();
  std::vector<char> buf(16);
  ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 6);
  ASSERT_EQ(rf_next_item(h, buf), 1);
  ASSERT_EQ(rf_next_item(h, buf), 1);
  EXPECT_EQ(rf_rewrite(h, "LONGER", 6), 0);
  EXPECT_EQ(rf_errno, RF_READ_ERROR);
  rf_close(h);
  const std::string b = file_bytes();
  EXPECT_EQ(static_cast<uint8_t>(b[static_cast<size_t>(items[1])]), RF_STATUS_ITEM);
  EXPECT_EQ(get32(b, static_cast<size_t>(items[0] + kForward)), items[1]);
}

// Damage inside the trie or the records it leads to. The key given walks
// through the damage; the walk in key order meets it as well.
TEST_F(DamageTest, DamagedTrieEndsEveryWalkWithAReadError) {
  struct Case {
    const char* name;
    int32_t pos;        // where to patch; 0 with truncate
    std::string bytes;  // what to write there
    const char* find;   // a key whose walk meets the damage, or null
    const char* add;    // a new key whose walk meets it, or null
    bool truncate = false;
  };
  const std::vector<Case> cases = {
      {"child link to a record", static_cast<int32_t>(slot_at(kRoot, alnum('W'))), le32(-g0abc),
       "W1AW", "W1AX"},
      {"child link to an item", static_cast<int32_t>(slot_at(kRoot, alnum('W'))), le32(-items[0]),
       "W1AW", "W1AX"},
      {"child link past the end", static_cast<int32_t>(slot_at(kRoot, alnum('W'))),
       le32(-(end + 1000)), "W1AW", "W1AX"},
      {"child link into the last bytes", static_cast<int32_t>(slot_at(kRoot, alnum('W'))),
       le32(-(end - 100)), "W1AW", "W1AX"},
      {"record slot past the end", static_cast<int32_t>(slot_at(kRoot, alnum('W'))),
       le32(end + 1000), "W1AW", "W1AX"},
      {"record slot at an item", static_cast<int32_t>(slot_at(kRoot, alnum('W'))), le32(items[1]),
       "W1AW", "W1AX"},
      {"record slot at a node", static_cast<int32_t>(slot_at(kRoot, alnum('W'))), le32(n1), "W1AW",
       "W1AX"},
      {"record slot at the root", static_cast<int32_t>(slot_at(kRoot, alnum('W'))), le32(kRoot),
       "W1AW", "W1AX"},
      {"record slot in the header", static_cast<int32_t>(slot_at(kRoot, alnum('W'))), le32(2),
       "W1AW", "W1AX"},
      {"node tag of another index", n1, "5", "G0ABC", "G0ABD"},
      {"node tag of an element", n1, std::string(1, '\0'), "G0ABC", "G0ABD"},
      {"node total size", n1 + kAlnumNode - 2, le16(55), "G0ABC", "G0ABD"},
      {"parent link past the end", n2 + 1, le32(-(end + 1000)), nullptr, nullptr},
      {"parent link to a record", n2 + 1, le32(-w1aw), nullptr, nullptr},
      {"record status unknown", w1aw, "\x40", "W1AW", "W1AX"},
      {"record data length 0", w1aw + kDataLength, le16(0), "W1AW", "W1AX"},
      {"record data past the end", w1aw + kDataLength, le16(30000), "W1AW", "W1AX"},
      {"record slack past the end", w1aw + kSlackLength, le16(100), "W1AW", "W1AX"},
      {"record cut short", 0, "", "W1AW", "W1AX", true},
  };
  const std::string original = file_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.truncate) {
      write_file(kFile, original.substr(0, original.size() - 4));
    } else {
      patch(kFile, c.pos, c.bytes);
    }
    const std::string damaged = file_bytes();
    int h = open();
    std::vector<char> buf(16);

    const KeyWalk w = walk_all(h);
    EXPECT_TRUE(w.ended) << "the walk in key order does not end";
    EXPECT_EQ(w.end_errno, RF_READ_ERROR);
    EXPECT_FALSE(rf::check_tries(h).ok);

    if (c.find != nullptr) {
      EXPECT_EQ(rf_find(h, buf, {c.find}), 0);
      EXPECT_EQ(rf_errno, RF_READ_ERROR);
      EXPECT_EQ(rf_find_from(h, buf, {c.find}), 0);
      EXPECT_EQ(rf_errno, RF_READ_ERROR);
    }
    if (c.add != nullptr) {
      const std::string r = callsign(c.add);
      EXPECT_EQ(rf_add(h, r.data(), 6), 0);
      EXPECT_EQ(rf_errno, RF_READ_ERROR);
      EXPECT_EQ(file_bytes(), damaged);
    }
    rf_close(h);
    write_file(kFile, original);
  }
}

// A link that leads back up the trie to a node above it: a node of the right
// index, with a sound frame, in the wrong place.
TEST_F(DamageTest, TrieLinkBackToAnAncestorEndsTheWalk) {
  struct Case {
    const char* name;
    int32_t pos;
    int32_t value;
  };
  const Case cases[] = {
      {"root slot to the root", static_cast<int32_t>(slot_at(kRoot, alnum('W'))), -kRoot},
      {"lower node slot to its parent", static_cast<int32_t>(slot_at(n2, 39)), -n1},
      {"lower node slot to the root", static_cast<int32_t>(slot_at(n2, 39)), -kRoot},
  };
  const std::string original = file_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    patch(kFile, c.pos, le32(c.value));
    const int h = open(0);
    const KeyWalk w = walk_all(h, 50);
    EXPECT_TRUE(w.ended) << "the walk in key order does not end, delivered " << w.records.size();
    EXPECT_FALSE(rf::check_tries(h).ok);
    rf_close(h);
    write_file(kFile, original);
  }
}

}  // namespace
}  // namespace rf::test
