// Tests of rf_rewrite: rewrites in place within an element's room, moves
// with their deleted old copy and re-pointed neighbours, records whose key
// changes or stays, refused duplicates, and the traversal position after.
#include <string>
#include <vector>

#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

using RewriteTest = KeywordFileTest;

// The framing and data of the element at pos as stored.
struct Stored {
  int status;
  int32_t back;
  int32_t forward;
  int data_length;
  // Unused room behind the data. data_length plus slack_length is the room of the element, which a
  // rewrite in place must not change.
  int slack_length;
  std::string data;
  int total_size;
};
// pos must be the start of an element. The total size lies behind the slack, so it can be found
// only after both lengths are read; it is the room plus 15 framing bytes.
Stored stored_at(const std::string& b, int32_t pos) {
  Stored s;
  s.status = static_cast<uint8_t>(b.at(static_cast<size_t>(pos)));
  s.back = get32(b, static_cast<size_t>(pos + kBack));
  s.forward = get32(b, static_cast<size_t>(pos + kForward));
  s.data_length = get16(b, static_cast<size_t>(pos + kDataLength));
  s.slack_length = get16(b, static_cast<size_t>(pos + kSlackLength));
  s.data = b.substr(static_cast<size_t>(pos + kData), static_cast<size_t>(s.data_length));
  s.total_size = get16(b, static_cast<size_t>(pos + kData + s.data_length + s.slack_length));
  return s;
}

int rewrite(int h, const std::string& data) {
  return rf_rewrite(h, data.data(), static_cast<int>(data.size()));
}

// Makes the n-th item (from 1) of a user record current.
void step_to_item(int h, const char* key, int n) {
  std::vector<char> buf(64);
  ASSERT_GT(rf_find(h, buf, {key}), 0);
  // With n = 0 the loop does not run and the record itself stays current. A failed ASSERT leaves
  // only this helper, not the calling test.
  for (int i = 0; i < n; ++i) ASSERT_GT(rf_next_item(h, buf), 0);
}

TEST_F(RewriteTest, ItemShrinksAndGrowsBackWithinItsRoom) {
  add("G0ABC");
  const int32_t item = add_item("0123456789");
  // NEXT lies right behind the item, so a byte written past the item's room of 10 would damage it.
  add_item("NEXT");
  const std::string original = file_bytes();
  struct Step {
    std::string data;
    int slack;
  };
  // Slack is 10 minus the new length. Growing back to 10 bytes after ABCD works in place only
  // because the shrink to 4 kept the other 6 as slack.
  const Step steps[] = {{"ABCD", 6}, {"ZYXWVUTSRQ", 0}, {"Q", 9}, {"1234567", 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.data);
    step_to_item(h, "G0ABC", 1);
    EXPECT_EQ(rewrite(h, s.data), static_cast<int>(s.data.size()));
    EXPECT_EQ(current_position(h), item);
    // The walk goes on from the rewritten item.
    EXPECT_EQ(items_on(h), std::vector<std::string>{"NEXT"});
    const std::string b = file_bytes();
    ASSERT_EQ(b.size(), original.size());
    const Stored st = stored_at(b, item);
    EXPECT_EQ(st.status, RF_STATUS_ITEM);
    EXPECT_EQ(st.data, s.data);
    EXPECT_EQ(st.slack_length, s.slack);
    EXPECT_EQ(st.total_size, 10 + 15);
    // Only the item's length words and data bytes may differ.
    for (size_t i = 0; i < b.size(); ++i) {
      // The range runs from the first length word to the end of the 10 bytes of room. Links, total
      // size and the other elements must keep the bytes they had before the first step.
      const bool inside = i >= static_cast<size_t>(item + kDataLength) &&
                          i < static_cast<size_t>(item + kData + 10);
      if (!inside) {
        ASSERT_EQ(b[i], original[i]) << "byte " << i;
      }
    }
    EXPECT_EQ(items_of(h, "G0ABC"), (std::vector<std::string>{s.data, "NEXT"}));
  }
}

// The last-scanned marker's number is rewritten where it lies.
TEST_F(RewriteTest, SixByteItemRewrittenInPlaceChangesOnlyItsData) {
  add("111111");
  const int32_t number = add_item("     5");
  add("G0ABC");
  const std::string before = file_bytes();
  step_to_item(h, "111111", 1);
  // The new data is as long as the old, so both length words stay and only data bytes can differ.
  EXPECT_EQ(rewrite(h, "  1234"), 6);
  std::string expected = before;
  expected.replace(static_cast<size_t>(number + kData), 6, "  1234");
  EXPECT_EQ(file_bytes(), expected);
}

TEST(RewriteItem, MoveLeavesADeletedCopyAndRepointsTheNeighbours) {
  // First, middle and last item in turn: the first has the record as its back neighbour, the last
  // has no next item.
  for (int moved = 1; moved <= 3; ++moved) {
    SCOPED_TRACE(moved);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    // pos[0] is the record and pos[1] to pos[3] are its items; pos[4], read when the last item
    // moves, is 0 for the end of the chain.
    const std::vector<int32_t> pos = add_record_with_items(h, "G0ABC", {"AAAA", "BBBB", "CCCC"});
    const std::string before = file_bytes();
    const auto end = static_cast<int32_t>(before.size());

    step_to_item(h, "G0ABC", moved);
    // Five bytes do not fit the room of four, so the new copy goes to the end of the file, where
    // it takes 5 + 15 = 20 bytes.
    EXPECT_EQ(rf_rewrite(h, "NEWER", 5), 5);
    EXPECT_EQ(current_position(h), end);
    const std::string b = file_bytes();
    EXPECT_EQ(static_cast<int32_t>(b.size()), end + 5 + 15);

    // The old copy is only marked.
    std::string old_copy = before.substr(static_cast<size_t>(pos[moved]), 4 + 15);
    // Nothing but the status byte changes: the old copy keeps its data and the links to its former
    // neighbours.
    old_copy[0] = static_cast<char>(RF_STATUS_DELETED | RF_STATUS_ITEM);
    EXPECT_EQ(b.substr(static_cast<size_t>(pos[moved]), 4 + 15), old_copy);
    EXPECT_EQ(b.substr(static_cast<size_t>(end)),
              element_bytes(RF_STATUS_ITEM, pos[moved - 1], pos[moved + 1], "NEWER"));
    // For moved = 2 the new copy links back to AAAA and on to CCCC, and both of these must now
    // name its position; missing one would break the chain in that direction.
    EXPECT_EQ(get32(b, static_cast<size_t>(pos[moved - 1] + kForward)), end);
    if (pos[moved + 1] != 0) {
      EXPECT_EQ(get32(b, static_cast<size_t>(pos[moved + 1] + kBack)), end);
    }
    EXPECT_EQ(chain_on_disk(b, pos[0]).size(), 3u);

    std::vector<std::string> chain = {"AAAA", "BBBB", "CCCC"};
    // moved counts from 1 and the vector from 0: moved = 2 replaces BBBB, and the walk goes on
    // with CCCC. For moved = 3 nothing is left to walk.
    chain[static_cast<size_t>(moved - 1)] = "NEWER";
    EXPECT_EQ(items_on(h),
              std::vector<std::string>(chain.begin() + moved, chain.end()));  // goes on after it
    EXPECT_EQ(items_of(h, "G0ABC"), chain);
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    rf_close(h);
  }
}

TEST_F(RewriteTest, NewKeyIsFoundAndTheOldOneIsGone) {
  const int32_t g = add("G0ABC");
  add_item("RADIO");
  add("W1AW");
  add("G0XYZ");  // G0ABC now sits below a push-down
  find("G0ABC");
  // The new data has the old length, so the record stays at its position and the links of its item
  // hold; what changes is the key's place in the index.
  EXPECT_EQ(rewrite(h, callsign("K1ABC")), 6);
  EXPECT_EQ(current_position(h), g);
  std::vector<char> buf(16);
  EXPECT_EQ(rf_find(h, buf, {"G0ABC"}), 0);
  EXPECT_EQ(rf_errno, RF_NOT_FOUND);
  ASSERT_EQ(rf_find(h, buf, {"K1ABC"}), 6);
  EXPECT_EQ(current_position(h), g);
  EXPECT_EQ(items_on(h), std::vector<std::string>{"RADIO"});
  EXPECT_EQ(walk_all(h).records,
            (std::vector<std::string>{callsign("G0XYZ"), callsign("K1ABC"), callsign("W1AW")}));
  expect_sound();
}

TEST_F(RewriteTest, MovedRecordKeepsItsKeyAndItsItems) {
  const int32_t g = add("G0ABC");
  const int32_t a = add_item("A");
  add_item("B");
  add("G0XYZ");
  const std::string before = file_bytes();
  const auto end = static_cast<int32_t>(before.size());
  find("G0ABC");
  // Eight bytes exceed the room of six, so the record moves although its key stays the same.
  const std::string longer = callsign("G0ABC") + "XY";
  EXPECT_EQ(rewrite(h, longer), 8);
  EXPECT_EQ(current_position(h), end);

  const std::string b = file_bytes();
  EXPECT_EQ(static_cast<uint8_t>(b[static_cast<size_t>(g)]), RF_STATUS_DELETED);
  EXPECT_EQ(b.substr(static_cast<size_t>(g) + 1, kRecordSize - 1),
            before.substr(static_cast<size_t>(g) + 1, kRecordSize - 1));
  EXPECT_EQ(b.substr(static_cast<size_t>(end)), element_bytes(0, 0, a, longer));
  // Items do not move with their record. The new copy takes over the forward link to the first
  // item, and that item must point back to the new position; the second is linked to the first and
  // needs no change.
  EXPECT_EQ(get32(b, static_cast<size_t>(a + kBack)), end);

  std::vector<char> buf(16);
  ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 8);
  EXPECT_EQ(current_position(h), end);
  EXPECT_EQ(std::string(buf.data(), 8), longer);
  EXPECT_EQ(items_on(h), (std::vector<std::string>{"A", "B"}));
  expect_sound();
}

TEST_F(RewriteTest, ShortRecordDataIsFilledAsOnAdd) {
  const int32_t g = add("G0ABC");
  add("W1AW");
  find("G0ABC");
  // The return value is the stored length: AB gets one NUL and becomes 3 bytes. The room of 6 then
  // has a slack of 3, and the record stays where it was.
  EXPECT_EQ(rf_rewrite(h, "AB", 2), 3);
  const Stored st = stored_at(file_bytes(), g);
  EXPECT_EQ(st.data, std::string("AB\0", 3));
  EXPECT_EQ(st.slack_length, 3);
  std::vector<char> buf(16);
  EXPECT_EQ(rf_find(h, buf, {"AB"}), 3);
  expect_sound();
}

TEST(RewriteRecord, DuplicateKeyIsRefusedAndTheFileIsUnchanged) {
  // The record rewritten is ABC12. xyz12 keeps its own 12 and collides with XYZ34 in index 0;
  // ABC34 keeps ABC and collides in index 1. XYZ34 collides in both and reports 1, where rf_add
  // would name index 0. The LONGER cases would need a move, so a refusal must also leave nothing
  // appended.
  struct Case {
    std::string data;
    int error;
  };
  // Index 0: letters, 3 bytes at 0. Index 1: digits, 2 bytes at 3.
  const Case cases[] = {
      {"xyz12", RF_DUPLICATE_REWRITE + 0},        {"ABC34", RF_DUPLICATE_REWRITE + 1},
      {"XYZ34", RF_DUPLICATE_REWRITE + 1},  // the highest index is named
      {"XYZ12-LONGER", RF_DUPLICATE_REWRITE + 0}, {"XYZ34-LONGER", RF_DUPLICATE_REWRITE + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    talm::TempDir dir;
    ASSERT_EQ(rf_create("TWO", 1, 2, {0, 3, 0, -1, 1, 2, 3, -1}), 1);
    const int h = rf_open("TWO", 1, 0);
    ASSERT_GT(h, 0);
    ASSERT_EQ(rf_add(h, "XYZ34", 5), 1);
    ASSERT_EQ(rf_add(h, "DEF56", 5), 1);
    ASSERT_EQ(rf_add(h, "ABC12", 5), 1);
    const int32_t abc = current_position(h);
    ASSERT_EQ(rf_add_item(h, "ITEM", 4), 1);
    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {"ABC"}), 5);
    const std::string before = file_bytes("TWO.fil");
    EXPECT_EQ(rewrite(h, c.data), 0);
    EXPECT_EQ(rf_errno, c.error);
    EXPECT_EQ(file_bytes("TWO.fil"), before);
    // The record is still current, and the traversal position still on it.
    EXPECT_EQ(current_position(h), abc);
    // Index 0 sorts ABC12, DEF56, XYZ34, so the step from the refused record leads to DEF56.
    EXPECT_EQ(walk_on(h, 1).records, std::vector<std::string>{"DEF56"});
    ASSERT_EQ(rf_find(h, buf, {"ABC"}), 5);
    EXPECT_EQ(items_on(h), std::vector<std::string>{"ITEM"});
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    rf_close(h);
  }
}

// After a record rewrite the traversal position names the record's slot,
// wherever the rewrite put it, so rf_next delivers the record after it.
TEST(RewriteRecord, NextDeliversTheRecordAfterTheRewrittenOne) {
  struct Case {
    std::string data;
    std::vector<std::string> rest;
  };
  // The order before is 9A1AA, G0ABC, G0XYZ, W1AW. M1ABC lands behind G0XYZ, which leaves W1AW;
  // 0ZZ lands in front of 9A1AA, so that record is now delivered too.
  const Case cases[] = {
      {callsign("G0ABC"), {callsign("G0XYZ"), callsign("W1AW")}},         // in place, same key
      {callsign("M1ABC"), {callsign("W1AW")}},                            // in place, new key
      {callsign("G0ABC") + "XY", {callsign("G0XYZ"), callsign("W1AW")}},  // moves, same key
      {callsign("0ZZ") + "XY", {callsign("9A1AA"), callsign("G0XYZ"), callsign("W1AW")}},
      {callsign("G0XYA"), {callsign("G0XYZ"), callsign("W1AW")}},  // new key in the same node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    for (const char* k : {"W1AW", "G0ABC", "9A1AA", "G0XYZ"}) {
      const std::string r = callsign(k);
      ASSERT_EQ(rf_add(h, r.data(), 6), 1);
    }
    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 6);
    ASSERT_EQ(rewrite(h, c.data), static_cast<int>(c.data.size()));
    const KeyWalk w = walk_on(h);
    EXPECT_EQ(w.records, c.rest);
    EXPECT_EQ(w.end_errno, RF_END_OF_INDEX);
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    rf_close(h);
  }
}

// A rewrite that changes only another index's key leaves the traversal
// position in the current index.
TEST(RewriteRecord, ChangeInAnotherIndexKeepsTheWalkInTheCurrentOne) {
  // DEF13 fits the five bytes of room and is written in place; the longer data makes the record
  // move. Both change the digits from 34 to 13 and keep the letters.
  for (const std::string& data : std::vector<std::string>{"DEF13", "DEF13-LONGER"}) {
    SCOPED_TRACE(data);
    talm::TempDir dir;
    ASSERT_EQ(rf_create("TWO", 1, 2, {0, 3, 0, -1, 1, 2, 3, -1}), 1);
    int h = rf_open("TWO", 1, 0);
    ASSERT_GT(h, 0);
    for (const char* r : {"GHI56", "ABC12", "DEF34"}) ASSERT_EQ(rf_add(h, r, 5), 1);
    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {"DEF"}), 5);
    ASSERT_EQ(rewrite(h, data), static_cast<int>(data.size()));
    const KeyWalk w = walk_on(h);
    EXPECT_EQ(w.records, std::vector<std::string>{"GHI56"});
    EXPECT_EQ(w.end_errno, RF_END_OF_INDEX);
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    rf_close(h);

    // The third argument selects the index, so this walk sorts by the digits 12, 13, 56, and the
    // old key 34 must be gone.
    h = rf_open("TWO", 0, 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(walk_all(h).records, (std::vector<std::string>{"ABC12", data, "GHI56"}));
    EXPECT_EQ(rf_find(h, buf, {"34"}), 0);
    rf_close(h);
  }
}

TEST_F(RewriteTest, RefusalsChangeNothing) {
  add("G0ABC");
  add_item("A");
  add("W1AW");
  // The deleted record stays current, which is why the rewrite of it below fails with RF_DELETED
  // and not with RF_NO_CURRENT.
  ASSERT_EQ(rf_delete(h, find("G0ABC")), 1);  // the current element is now deleted
  const std::string before = file_bytes();

  // A bad length is reported ahead of a bad handle, as with rf_add.
  EXPECT_EQ(rf_rewrite(9999, "X", 0), 0);
  EXPECT_EQ(rf_errno, RF_BAD_LENGTH);
  EXPECT_EQ(rf_rewrite(9999, "X", 1), 0);
  EXPECT_EQ(rf_errno, RF_BAD_HANDLE);
  EXPECT_EQ(rf_rewrite(h, "X", 1), 0);
  EXPECT_EQ(rf_errno, RF_DELETED);
  const std::string too_long(RF_MAX_DATA + 1, 'W');
  find("W1AW");
  EXPECT_EQ(rewrite(h, too_long), 0);
  EXPECT_EQ(rf_errno, RF_BAD_LENGTH);

  reopen();
  EXPECT_EQ(rf_rewrite(h, "X", 1), 0);
  EXPECT_EQ(rf_errno, RF_NO_CURRENT);

  reopen(0);
  // W2AW is a free key of the same length, so read-only access is the one reason left to refuse.
  find("W1AW");
  EXPECT_EQ(rewrite(h, callsign("W2AW")), 0);
  EXPECT_EQ(rf_errno, RF_READ_ONLY);
  EXPECT_EQ(file_bytes(), before);
}

TEST_F(RewriteTest, ProtectedElementIsRefused) {
  const int32_t g = add("G0ABC");
  const int32_t a = add_item("A");
  rf_close(h);
  h = 0;
  patch(kFile, g, std::string(1, static_cast<char>(RF_STATUS_PROTECTED)));
  // The patch replaces the whole status byte, so the item flag has to be written along with the
  // protected flag or the element would no longer be marked as an item.
  patch(kFile, a, std::string(1, static_cast<char>(RF_STATUS_PROTECTED | RF_STATUS_ITEM)));
  const std::string before = file_bytes();
  h = rf_open(kName, 1, 0);
  ASSERT_GT(h, 0);
  std::vector<char> buf(16);
  // Zero steps test the record, one step its item. A single byte would fit either, so room plays
  // no part in the refusal.
  for (int steps = 0; steps < 2; ++steps) {
    SCOPED_TRACE(steps);
    step_to_item(h, "G0ABC", steps);
    EXPECT_EQ(rf_rewrite(h, "X", 1), 0);
    EXPECT_EQ(rf_errno, RF_PROTECTED);
    EXPECT_EQ(rf_delete(h, buf), 0);
    EXPECT_EQ(rf_errno, RF_PROTECTED);
  }
  EXPECT_EQ(file_bytes(), before);
}

}  // namespace
}  // namespace rf::test
