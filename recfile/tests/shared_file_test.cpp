// Two handles on one record file in one program: each reads what the other
// wrote, and a change through one handle after the other changed the same
// chain is either made whole on what is on disk or refused before its first
// write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recfile/checker.h"
#include "recfile/recfile.h"
#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

class SharedFileTest : public KeywordFileTest {
 protected:
  void SetUp() override {
    KeywordFileTest::SetUp();
    other = rf_open(kName, 1, 0);
    ASSERT_GT(other, 0) << rf_errno;
  }
  void TearDown() override {
    if (other > 0) {
      EXPECT_EQ(rf_close(other), 1);
    }
    KeywordFileTest::TearDown();
  }
  int other = 0;
};

// Handle 2 finds a record that handle 1 added, then handle 1 adds a key that
// pushes that record down into new nodes: handle 2 still finds it and steps
// on from it, as the file is sound.
TEST_F(SharedFileTest, HandleReadsWhatAnotherAppended) {
  add("G0ABC");
  std::vector<char> buf(64);
  ASSERT_EQ(rf_find(other, buf, {"G0ABC"}), 6) << rf_errno;
  add("G0XYX");
  ASSERT_EQ(rf_find(other, buf, {"G0ABC"}), 6) << rf_errno;
  EXPECT_EQ(std::string(buf.data(), 6), callsign("G0ABC"));
  ASSERT_EQ(rf_next(other, buf), 6) << rf_errno;
  EXPECT_EQ(std::string(buf.data(), 6), callsign("G0XYX"));
  EXPECT_EQ(rf_next(other, buf), 0);
  EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
  const KeyWalk w = walk_all(other);
  EXPECT_EQ(w.records, (std::vector<std::string>{callsign("G0ABC"), callsign("G0XYX")}));
  expect_sound();
}

// Handle 2 finds record R with items A and B; handle 1 deletes item A;
// handle 2 deletes R. The delete follows the chain as it is on disk now, so
// it succeeds, and R and both its items are marked deleted.
TEST_F(SharedFileTest, DeleteOfARecordFollowsTheChainAsStored) {
  const std::vector<int32_t> at = add_record_with_items(h, "G0ABC", {"A", "B"});
  std::vector<char> buf(64);
  ASSERT_EQ(rf_find(other, buf, {"G0ABC"}), 6);
  find("G0ABC");
  ASSERT_EQ(rf_next_item(h, buf), 1);
  ASSERT_EQ(rf_delete(h, buf), 1) << rf_errno;

  ASSERT_EQ(rf_delete(other, buf), 1) << rf_errno;
  EXPECT_EQ(rf_errno, RF_OK);
  const std::string b = file_bytes();
  EXPECT_EQ(static_cast<uint8_t>(b.at(static_cast<size_t>(at[0]))), RF_STATUS_DELETED);
  EXPECT_EQ(static_cast<uint8_t>(b.at(static_cast<size_t>(at[1]))),
            RF_STATUS_DELETED | RF_STATUS_ITEM);
  EXPECT_EQ(static_cast<uint8_t>(b.at(static_cast<size_t>(at[2]))),
            RF_STATUS_DELETED | RF_STATUS_ITEM);
  for (int handle : {h, other}) {
    EXPECT_EQ(rf_find(handle, buf, {"G0ABC"}), 0);
    EXPECT_EQ(rf_errno, RF_NOT_FOUND);
  }
  expect_sound();
}

// A delete that would follow a damaged chain is refused before it writes:
// the record stays in its index and nothing of it is marked.
TEST_F(SharedFileTest, RefusedDeleteWritesNothing) {
  const std::vector<int32_t> at = add_record_with_items(h, "G0ABC", {"A", "B"});
  ASSERT_EQ(rf_close(other), 1);
  other = 0;
  ASSERT_EQ(rf_close(h), 1);
  // B's back link no longer names A.
  patch(kFile, at[2] + kBack, le32(at[0]));
  const std::string before = file_bytes();
  h = rf_open(kName, 1, 0);
  ASSERT_GT(h, 0);
  const std::vector<char> record = find("G0ABC");
  EXPECT_EQ(rf_delete(h, record), 0);
  EXPECT_EQ(rf_errno, RF_READ_ERROR);
  EXPECT_EQ(file_bytes(), before);
  find("G0ABC");
}

// An item added through handle 2 behind a record to which handle 1 has added
// an item meanwhile goes in front of that item; neither is lost.
TEST_F(SharedFileTest, ItemAddedBehindAChangedRecordKeepsTheOtherItem) {
  add("G0ABC");
  std::vector<char> buf(64);
  ASSERT_EQ(rf_find(other, buf, {"G0ABC"}), 6);
  add_item("FIRST");
  ASSERT_EQ(rf_add_item(other, "SECOND", 6), 1) << rf_errno;
  EXPECT_EQ(items_of(h, "G0ABC"), (std::vector<std::string>{"SECOND", "FIRST"}));
  EXPECT_EQ(items_of(other, "G0ABC"), (std::vector<std::string>{"SECOND", "FIRST"}));
  expect_sound();
}

// A rewrite through handle 2 of an element that handle 1 has deleted is
// refused, and writes nothing.
TEST_F(SharedFileTest, RewriteOfAnElementAnotherHandleDeletedIsRefused) {
  add_record_with_items(h, "G0ABC", {"RADIO"});
  std::vector<char> buf(64);
  ASSERT_EQ(rf_find(other, buf, {"G0ABC"}), 6);
  ASSERT_EQ(rf_next_item(other, buf), 5);
  ASSERT_EQ(rf_delete(h, buf), 1);
  const std::string before = file_bytes();
  EXPECT_EQ(rf_rewrite(other, "SAT", 3), 0);
  EXPECT_EQ(rf_errno, RF_DELETED);
  EXPECT_EQ(file_bytes(), before);
}

}  // namespace
}  // namespace rf::test
