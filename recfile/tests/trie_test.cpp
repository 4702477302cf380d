// Tests of the trie index as it lies on disk: where records land, the nodes
// a push-down appends, what a removal collapses, the hint a removal leaves
// for the step after it, and stepping at the end of an index.
#include <algorithm>
#include <string>
#include <vector>

#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

using TrieTest = KeywordFileTest;

// Positions in a keyword file that got two records and then the two nodes
// of a push-down.
constexpr int32_t kRec1 = kFirstElement;
constexpr int32_t kRec2 = kRec1 + kRecordSize;
constexpr int32_t kN1 = kRec2 + kRecordSize;
constexpr int32_t kN2 = kN1 + kAlnumNode;
constexpr int32_t kEnd = kN2 + kAlnumNode;

// Symbols of alphabet 2.
int alnum(char c) {
  if (c == ' ') return 3;
  if (c >= '0' && c <= '9') return 4 + (c - '0');
  return 14 + (c - 'A');
}

TEST_F(TrieTest, PushDownWritesExactlyTheDescribedBytes) {
  add("G0ABC");
  add("G0XYZ");
  ASSERT_EQ(rf_close(h), 1);
  h = 0;
  const std::string expected =
      keyword_frame() + node_bytes('0', kAlnumSlots, {{alnum('G'), -kN1}}) +
      element_bytes(0, 0, 0, callsign("G0ABC")) + element_bytes(0, 0, 0, callsign("G0XYZ")) +
      node_bytes('0', kAlnumSlots, {{0, -kRoot}, {alnum('0'), -kN2}}) +
      node_bytes('0', kAlnumSlots, {{0, -kN1}, {alnum('A'), kRec1}, {alnum('X'), kRec2}});
  ASSERT_EQ(static_cast<int>(expected.size()), kEnd);
  EXPECT_EQ(file_bytes(), expected);
}

TEST(TriePushDown, CreatesOneNodePerSharedSymbol) {
  struct Case {
    const char* first;
    const char* second;
    int nodes;
  };
  const Case cases[] = {
      {"G0ABC", "W1AW", 0},                       // different root slots
      {"G0ABC", "GAAAA", 1},                      // share G only
      {"G0ABC", "G0XYZ", 2},   {"AB", "ABC", 2},  // a prefix parts at its end: slot 1 against C
      {"ABCDE1", "ABCDE2", 5}, {"ABCDE2", "abcde1", 5},  // case folds, so they share five symbols
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    const std::string a = callsign(c.first);
    const std::string b = callsign(c.second);
    ASSERT_EQ(rf_add(h, a.data(), 6), 1);
    const long before = static_cast<long>(file_bytes().size());
    ASSERT_EQ(rf_add(h, b.data(), 6), 1);
    EXPECT_EQ(static_cast<long>(file_bytes().size()), before + kRecordSize + c.nodes * kAlnumNode);
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(check.nodes, std::vector<long>{1 + c.nodes});
    std::vector<char> buf(16);
    EXPECT_EQ(rf_find(h, buf, {c.first}), 6);
    EXPECT_EQ(rf_find(h, buf, {c.second}), 6);
    rf_close(h);
  }
}

TEST_F(TrieTest, KeyThatIsAPrefixSitsInTheEndSlot) {
  add("AB");
  add("ABC");
  const std::string b = file_bytes();
  EXPECT_EQ(get32(b, slot_at(kRoot, alnum('A'))), -kN1);
  EXPECT_EQ(get32(b, slot_at(kN1, alnum('B'))), -kN2);
  EXPECT_EQ(get32(b, slot_at(kN2, RF_SYMBOL_END)), kRec1);
  EXPECT_EQ(get32(b, slot_at(kN2, alnum('C'))), kRec2);
  const KeyWalk w = walk_all(h);
  EXPECT_EQ(w.records, (std::vector<std::string>{callsign("AB"), callsign("ABC")}));
}

TEST(TrieInsert, FirstRecordGoesIntoTheRootSlotOfItsFirstSymbol) {
  struct Case {
    const char* key;
    int slot;
  };
  const Case cases[] = {{"G0ABC", 20}, {"111111", 5}, {"9A1AA", 13},
                        {"ZZ", 39},    {" A", 3},     {"#A", RF_SYMBOL_OTHER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    const std::string r = callsign(c.key);
    ASSERT_EQ(rf_add(h, r.data(), 6), 1);
    rf_close(h);
    const std::string expected = keyword_frame() +
                                 node_bytes('0', kAlnumSlots, {{c.slot, kFirstElement}}) +
                                 element_bytes(0, 0, 0, r);
    EXPECT_EQ(file_bytes(), expected);
  }
}

TEST_F(TrieTest, InsertIntoAnEmptySlotRewritesOnlyThatSlot) {
  add("G0ABC");
  add("G0XYZ");
  const std::string before = file_bytes();
  ASSERT_EQ(static_cast<int>(before.size()), kEnd);
  struct Case {
    const char* key;
    int32_t node;
    int slot;
  };
  const Case cases[] = {
      {"G0MMM", kN2, alnum('M')}, {"G1AAA", kN1, alnum('1')}, {"K1AAA", kRoot, alnum('K')}};
  std::string expected = before;
  int32_t end = kEnd;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    add(c.key);
    expected.replace(static_cast<size_t>(slot_at(c.node, c.slot)), 4, le32(end));
    expected += element_bytes(0, 0, 0, callsign(c.key));
    end += kRecordSize;
    EXPECT_EQ(file_bytes(), expected);
  }
  expect_sound();
}

TEST(TrieRemove, CollapseMovesTheSurvivorBackToTheRoot) {
  struct Case {
    const char* removed;
    int32_t removed_position;
    int32_t survivor;
    // What rf_next delivers next: the survivor only when it orders after
    // the removed key.
    std::vector<std::string> then;
  };
  const Case cases[] = {{"G0XYZ", kRec2, kRec1, {}}, {"G0ABC", kRec1, kRec2, {callsign("G0XYZ")}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    for (const char* k : {"G0ABC", "G0XYZ"}) {
      const std::string r = callsign(k);
      ASSERT_EQ(rf_add(h, r.data(), 6), 1);
    }
    const std::string before = file_bytes();
    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {c.removed}), 6);
    ASSERT_EQ(rf_delete(h, buf), 1);

    std::string expected = before;
    expected.replace(static_cast<size_t>(slot_at(kRoot, alnum('G'))), 4, le32(c.survivor));
    expected[static_cast<size_t>(c.removed_position)] = static_cast<char>(RF_STATUS_DELETED);
    // The nodes of the push-down stay as dead bytes.
    EXPECT_EQ(file_bytes(), expected);
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(check.nodes, std::vector<long>{1});
    const KeyWalk w = walk_on(h);
    EXPECT_EQ(w.records, c.then);
    EXPECT_EQ(w.end_errno, RF_END_OF_INDEX);
    EXPECT_EQ(rf_find(h, buf, {c.removed}), 0);
    EXPECT_EQ(rf_errno, RF_NOT_FOUND);
    rf_close(h);
  }
}

TEST_F(TrieTest, RemovalFromAFullerNodeOnlyEmptiesTheSlot) {
  add("G0ABC");
  add("G0XYZ");
  const int32_t m = add("G0MMM");
  const std::string before = file_bytes();
  ASSERT_EQ(rf_delete(h, find("G0MMM")), 1);
  std::string expected = before;
  expected.replace(static_cast<size_t>(slot_at(kN2, alnum('M'))), 4, le32(0));
  expected[static_cast<size_t>(m)] = static_cast<char>(RF_STATUS_DELETED);
  EXPECT_EQ(file_bytes(), expected);
  // No record moved, so the step goes on from the emptied slot: G0XYZ comes
  // once, and nothing before it comes again.
  const KeyWalk w = walk_on(h);
  EXPECT_EQ(w.records, std::vector<std::string>{callsign("G0XYZ")});
  expect_sound();
}

TEST_F(TrieTest, RootEmptiedByARemovalIsUsedAgain) {
  const std::string fresh = file_bytes();
  add("G0ABC");
  ASSERT_EQ(rf_delete(h, find("G0ABC")), 1);
  std::string b = file_bytes();
  EXPECT_EQ(b.substr(0, static_cast<size_t>(kFirstElement)), fresh);
  EXPECT_EQ(walk_all(h).records, std::vector<std::string>{});

  const int32_t w = add("W1AW");
  const int32_t g = add("G0ABC");  // the same key again, in a new record
  b = file_bytes();
  EXPECT_EQ(static_cast<int>(b.size()), kFirstElement + 3 * kRecordSize);  // no node
  EXPECT_EQ(get32(b, slot_at(kRoot, alnum('W'))), w);
  EXPECT_EQ(get32(b, slot_at(kRoot, alnum('G'))), g);
  expect_sound();
}

TEST_F(TrieTest, SteppingPastTheLastRecordKeepsFailingAndMovesNothing) {
  add("G0ABC");
  add("G0XYZ");
  find("G0XYZ");
  std::vector<char> buf(16, '#');
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rf_next(h, buf), 0);
    EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
  }
  EXPECT_EQ(buf, std::vector<char>(16, '#'));
  // The last record is still the current element.
  add_item("RADIO");
  // And the traversal position is still on G0XYZ's slot: a record that
  // another handle adds after it is the next one.
  const int other = rf_open(kName, 1, 0);
  ASSERT_GT(other, 0);
  const std::string z = callsign("ZZ9ZZ");
  ASSERT_EQ(rf_add(other, z.data(), 6), 1);
  ASSERT_EQ(rf_close(other), 1);
  EXPECT_EQ(rf_next(h, buf), 6) << rf_errno;
  EXPECT_EQ(std::string(buf.data(), 6), z);
  EXPECT_EQ(items_of(h, "G0XYZ"), std::vector<std::string>{"RADIO"});
}

TEST_F(TrieTest, SteppingOnAnEmptyIndexFails) {
  std::vector<char> buf(16);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rf_next(h, buf), 0);
    EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
  }
}

// The collapse after removing G0ABC leaves G0XYZ in the root with the hint
// that it orders after the removed key. Only the rf_next that directly
// follows may act on that hint.
TEST(TrieStepState, HintServesOnlyTheStepRightAfterTheRemoval) {
  struct Case {
    const char* name;
    void (*between)(int h);
    std::vector<std::string> then;
    int end_errno;
  };
  const Case cases[] = {
      {"nothing", [](int) {}, {callsign("G0XYZ"), callsign("W1AW")}, RF_END_OF_INDEX},
      {"rf_find",
       [](int h) {
         std::vector<char> buf(16);
         ASSERT_EQ(rf_find(h, buf, {"W1AW"}), 6);
       },
       {},
       RF_END_OF_INDEX},
      {"rf_find_from",
       [](int h) {
         std::vector<char> buf(16);
         ASSERT_EQ(rf_find_from(h, buf, {"W1A"}), 6);
       },
       {},
       RF_END_OF_INDEX},
      {"rf_add",
       [](int h) {
         const std::string r = callsign("ZZ");
         ASSERT_EQ(rf_add(h, r.data(), 6), 1);
       },
       {},
       RF_END_OF_INDEX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    for (const char* k : {"G0ABC", "G0XYZ", "W1AW"}) {
      const std::string r = callsign(k);
      ASSERT_EQ(rf_add(h, r.data(), 6), 1);
    }
    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 6);
    ASSERT_EQ(rf_delete(h, buf), 1);
    // G0XYZ, after the removed key, moved up into the root's slot.
    ASSERT_EQ(get32(file_bytes(), static_cast<size_t>(slot_at(kRoot, alnum('G')))), kRec2);
    c.between(h);
    const KeyWalk w = walk_on(h);
    EXPECT_EQ(w.records, c.then);
    EXPECT_EQ(w.end_errno, c.end_errno);
    rf_close(h);
  }
}

// Whatever shape the trie has around a record, removing it leaves the
// traversal position from which rf_next delivers the record after it.
TEST(TrieRemove, NextAfterRemovalDeliversTheSuccessor) {
  std::vector<std::string> keys = {"111111", "AB",    "ABC",  "ABD",  "ABD1",
                                   "G0ABC",  "G0XYZ", "G0XZ", "W1AW", "ZZZZZZ"};
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    // Added in an order unlike key order, so the trie is not built sorted.
    for (size_t j = 0; j < keys.size(); ++j) {
      const std::string r = callsign(keys[(j * 7) % keys.size()]);
      ASSERT_EQ(rf_add(h, r.data(), 6), 1);
    }
    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {keys[i].c_str()}), 6);
    ASSERT_EQ(rf_delete(h, buf), 1);
    std::vector<std::string> rest;
    for (size_t j = i + 1; j < keys.size(); ++j) rest.push_back(callsign(keys[j]));
    const KeyWalk w = walk_on(h);
    EXPECT_EQ(w.records, rest);
    EXPECT_EQ(w.end_errno, RF_END_OF_INDEX);
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(check.records, std::vector<long>{static_cast<long>(keys.size() - 1)});
    rf_close(h);
  }
}

// Nodes take the size and tag of their own index: 55 bytes for digits in
// index 0, 399 bytes for printable bytes in index 1.
TEST(TrieNodes, SizeAndTagFollowTheirIndex) {
  talm::TempDir dir;
  ASSERT_EQ(rf_create("TWO", 0, 2, {1, 4, 0, -1, 3, 3, 4, -1}), 1);
  const int h = rf_open("TWO", 1, 0);
  ASSERT_GT(h, 0);
  // Header 6, descriptors 20, root 0 at 26 (55 bytes), root 1 at 81 (399).
  constexpr int32_t kFirst = 26 + 55 + 399;
  constexpr int kRecord = 7 + 7;  // no chains
  ASSERT_EQ(rf_add(h, "1234abc", 7), 1);
  ASSERT_EQ(rf_add(h, "1299abd", 7), 1);
  rf_close(h);
  const std::string b = file_bytes("TWO.fil");
  // The other index is filled first, the current one last.
  const int32_t i1_n1 = kFirst + 2 * kRecord;
  const int32_t i1_n2 = i1_n1 + 399;
  const int32_t i0_n1 = i1_n2 + 399;
  const int32_t i0_n2 = i0_n1 + 55;
  ASSERT_EQ(static_cast<int>(b.size()), i0_n2 + 55);
  EXPECT_EQ(b.substr(static_cast<size_t>(i1_n1), 399),
            node_bytes('1', 99, {{0, -81}, {'b' - 0x1D, -i1_n2}}));
  EXPECT_EQ(
      b.substr(static_cast<size_t>(i1_n2), 399),
      node_bytes('1', 99, {{0, -i1_n1}, {'c' - 0x1D, kFirst}, {'d' - 0x1D, kFirst + kRecord}}));
  EXPECT_EQ(b.substr(static_cast<size_t>(i0_n1), 55),
            node_bytes('0', 13, {{0, -26}, {3 + 2, -i0_n2}}));
  EXPECT_EQ(b.substr(static_cast<size_t>(i0_n2), 55),
            node_bytes('0', 13, {{0, -i0_n1}, {3 + 3, kFirst}, {3 + 9, kFirst + kRecord}}));
  EXPECT_EQ(get32(b, static_cast<size_t>(slot_at(26, 3 + 1))), -i0_n1);
  EXPECT_EQ(get32(b, static_cast<size_t>(slot_at(81, 'a' - 0x1D))), -i1_n1);

  for (int index : {0, 1}) {
    const int h2 = rf_open("TWO", 0, index);
    ASSERT_GT(h2, 0);
    const rf::TrieCheck check = rf::check_tries(h2);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(walk_all(h2).records, (std::vector<std::string>{"1234abc", "1299abd"}));
    rf_close(h2);
  }
}

}  // namespace
}  // namespace rf::test
