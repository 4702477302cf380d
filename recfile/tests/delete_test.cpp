// Tests of rf_delete: items linked out of their chain, records marked with
// their items and removed from every index, the image that is not read,
// and the refusals that leave the file as it was.
#include <string>
#include <vector>

#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

using DeleteTest = KeywordFileTest;

// Makes the n-th item (from 1) of a user record current.
void step_to_item(int h, const char* key, int n) {
  std::vector<char> buf(64);
  // With n of 0 the record itself stays current. A failed ASSERT here returns only from this
  // helper, so the calling test runs on.
  ASSERT_GT(rf_find(h, buf, {key}), 0);
  for (int i = 0; i < n; ++i) ASSERT_GT(rf_next_item(h, buf), 0);
}

TEST(DeleteItem, ChainClosesOverTheItemAndAWalkOnItGoesOn) {
  const std::vector<std::string> words = {"A", "BB", "CCC"};
  // Victims 1, 2 and 3 are the first, middle and last item. Each pass builds its own file, so the
  // chain is whole again.
  for (int victim = 1; victim <= 3; ++victim) {
    SCOPED_TRACE(victim);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    // pos[0] is the record, pos[1] to pos[3] are the items and pos[4] is 0, so victim - 1 and
    // victim + 1 are valid indexes for every victim.
    const std::vector<int32_t> pos = add_record_with_items(h, "G0ABC", words);
    const std::string before = file_bytes();

    step_to_item(h, "G0ABC", victim);
    ASSERT_EQ(rf_delete(h, std::span<const char>()), 1);
    // The whole file is compared, so any byte changed beyond these three places fails the test.
    // For victim 2, the item at pos[1] gets pos[3] as its forward link and the item at pos[3] gets
    // pos[1] as its back link; the deleted item's own links keep their values.
    std::string expected = before;
    expected[static_cast<size_t>(pos[victim])] =
        static_cast<char>(RF_STATUS_DELETED | RF_STATUS_ITEM);
    expected.replace(static_cast<size_t>(pos[victim - 1] + kForward), 4, le32(pos[victim + 1]));
    // The last item has no successor, so there is no back link to change.
    if (pos[victim + 1] != 0) {
      expected.replace(static_cast<size_t>(pos[victim + 1] + kBack), 4, le32(pos[victim - 1]));
    }
    EXPECT_EQ(file_bytes(), expected);

    // A walk standing on the deleted item goes on with the item after it.
    const std::vector<std::string> after(words.begin() + victim, words.end());
    int end_errno = -1;
    // This has to run before items_of, which finds the record again and so moves the handle off
    // the deleted item. For victim 2 the walk yields only CCC.
    EXPECT_EQ(items_on(h, &end_errno), after);
    EXPECT_EQ(end_errno, RF_OK);
    std::vector<std::string> rest = words;
    rest.erase(rest.begin() + victim - 1);
    EXPECT_EQ(items_of(h, "G0ABC"), rest);
    // chain_on_disk also checks the back link and status of both remaining items.
    EXPECT_EQ(chain_on_disk(file_bytes(), pos[0]).size(), 2u);
    rf_close(h);
  }
}

TEST_F(DeleteTest, DeletingTheOnlyItemEmptiesTheChain) {
  const int32_t r = add("G0ABC");
  add_item("RADIO");
  step_to_item(h, "G0ABC", 1);
  ASSERT_EQ(rf_delete(h, std::span<const char>()), 1);
  EXPECT_EQ(get32(file_bytes(), static_cast<size_t>(r + kForward)), 0);
  EXPECT_EQ(items_of(h, "G0ABC"), std::vector<std::string>{});
  // items_of returns an empty list for a missing record too; RF_OK shows that the record was found
  // and its chain simply ended.
  EXPECT_EQ(rf_errno, RF_OK);
}

// Deleting the item that a walk reached after an earlier delete: the links
// the walk loaded are the ones the earlier delete wrote.
TEST_F(DeleteTest, NeighboursDeletedOneAfterTheOther) {
  add("G0ABC");
  for (const char* w : {"A", "B", "C", "D"}) add_item(w);
  step_to_item(h, "G0ABC", 2);
  ASSERT_EQ(rf_delete(h, std::span<const char>()), 1);
  std::vector<char> buf(16);
  // The handle still stands on the deleted B, so this step loads C, whose back link on disk now
  // names A.
  ASSERT_EQ(rf_next_item(h, buf), 1);
  EXPECT_EQ(buf[0], 'C');
  // Joins A to D. With a back link still naming B, the forward link would be written into the
  // deleted B and A would go on pointing at C.
  ASSERT_EQ(rf_delete(h, std::span<const char>()), 1);
  EXPECT_EQ(items_of(h, "G0ABC"), (std::vector<std::string>{"A", "D"}));
  step_to_item(h, "G0ABC", 1);
  ASSERT_EQ(rf_delete(h, std::span<const char>()), 1);
  ASSERT_EQ(rf_next_item(h, buf), 1);
  EXPECT_EQ(buf[0], 'D');
  ASSERT_EQ(rf_delete(h, std::span<const char>()), 1);
  EXPECT_EQ(items_of(h, "G0ABC"), std::vector<std::string>{});
  // items_of found the record and its first step met the end of the chain, so the record is still
  // the current element.
  const int32_t r = current_position(h);
  EXPECT_EQ(get32(file_bytes(), static_cast<size_t>(r + kForward)), 0);
}

TEST_F(DeleteTest, RecordIsMarkedWithItsItemsAndLeavesTheIndex) {
  const int32_t g = add("G0ABC");
  const int32_t a = add_item("A");
  const int32_t b = add_item("B");
  add("G0XYZ");
  add("W1AW");
  const std::string before = file_bytes();
  // The later adds made other records current, so G0ABC has to be found again before the delete.
  const std::vector<char> image = find("G0ABC");
  ASSERT_EQ(rf_delete(h, image), 1);

  const std::string after = file_bytes();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(static_cast<uint8_t>(after[static_cast<size_t>(g)]), RF_STATUS_DELETED);
  for (int32_t item : {a, b}) {
    EXPECT_EQ(static_cast<uint8_t>(after[static_cast<size_t>(item)]),
              RF_STATUS_DELETED | RF_STATUS_ITEM);
    // The links stay as they were.
    EXPECT_EQ(after.substr(static_cast<size_t>(item) + 1, 8),
              before.substr(static_cast<size_t>(item) + 1, 8));
  }
  // The record keeps its forward link as well, so the deleted chain can still be followed on disk.
  EXPECT_EQ(get32(after, static_cast<size_t>(g + kForward)), a);

  // The deleted record is still current here. Unlike a deleted item, it gives no way on to its
  // items, and each changing call is refused too. The rf_find below comes after these checks
  // because it looks for a new current element.
  std::vector<char> buf(16);
  EXPECT_EQ(rf_next_item(h, buf), 0);
  EXPECT_EQ(rf_errno, RF_DELETED);
  EXPECT_EQ(rf_add_item(h, "X", 1), 0);
  EXPECT_EQ(rf_errno, RF_DELETED);
  EXPECT_EQ(rf_rewrite(h, "X", 1), 0);
  EXPECT_EQ(rf_errno, RF_DELETED);
  EXPECT_EQ(rf_delete(h, image), 0);
  EXPECT_EQ(rf_errno, RF_DELETED);
  EXPECT_EQ(file_bytes(), after);

  EXPECT_EQ(rf_find(h, buf, {"G0ABC"}), 0);
  EXPECT_EQ(rf_errno, RF_NOT_FOUND);
  EXPECT_EQ(walk_all(h).records, (std::vector<std::string>{callsign("G0XYZ"), callsign("W1AW")}));
  expect_sound();
}

TEST(DeleteRecord, WithoutChainsOnlyTheStatusChanges) {
  talm::TempDir dir;
  ASSERT_EQ(rf_create("PLAIN", 0, 1, {2, 6, 0, -1}), 1);
  const int h = rf_open("PLAIN", 1, 0);
  ASSERT_GT(h, 0);
  ASSERT_EQ(rf_add(h, "W1AW", 4), 1);
  const int32_t w = current_position(h);
  ASSERT_EQ(rf_add(h, "K1AAA", 5), 1);
  const std::string before = file_bytes("PLAIN.fil");
  std::vector<char> buf(16);
  ASSERT_EQ(rf_find(h, buf, {"W1AW"}), 5);
  ASSERT_EQ(rf_delete(h, buf), 1);
  std::string expected = before;
  // Without chains there are no items to mark, so two places change: the status byte and the root
  // slot that led to the record.
  expected[static_cast<size_t>(w)] = static_cast<char>(RF_STATUS_DELETED);
  // Letters start at slot 14, so W is slot 14 + 22 = 36, at offset 16 + 1 + 4 * 36 = 161. The root
  // slot holds the record directly because K1AAA differs from it in the first character.
  expected.replace(static_cast<size_t>(slot_at(16, 14 + ('W' - 'A'))), 4, le32(0));
  EXPECT_EQ(file_bytes("PLAIN.fil"), expected);
  rf_close(h);
}

TEST(DeleteRecord, LeavesEveryIndexSoTheSameKeysCanBeAddedAgain) {
  talm::TempDir dir;
  // Index 0: letters, 3 bytes at 0. Index 1: digits, 2 bytes at 3.
  ASSERT_EQ(rf_create("TWO", 1, 2, {0, 3, 0, -1, 1, 2, 3, -1}), 1);
  // Both passes work on the same file: the first fills it and deletes through index 0, the second
  // deletes the re-added record through index 1.
  for (int current : {0, 1}) {
    SCOPED_TRACE(current);
    const int h = rf_open("TWO", 1, current);
    ASSERT_GT(h, 0);
    if (current == 0) {
      for (const char* r : {"ABC12", "ABD13", "XYZ99"}) ASSERT_EQ(rf_add(h, r, 5), 1);
    }
    std::vector<char> buf(16);
    ASSERT_EQ(current == 0 ? rf_find(h, buf, {"ABD"}) : rf_find(h, buf, {"13"}), 5);
    ASSERT_EQ(rf_delete(h, buf), 1);
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    // Both counts drop from 3 to 2 although only one index was current for the delete.
    EXPECT_EQ(check.records, (std::vector<long>{2, 2}));
    // The walk goes on from the deleted record's place in key order. XYZ99 follows in both
    // indexes, since ABC, ABD, XYZ and 12, 13, 99 rise together.
    EXPECT_EQ(walk_on(h).records, std::vector<std::string>{"XYZ99"});
    ASSERT_EQ(rf_add(h, "ABD13", 5), 1);
    EXPECT_EQ(rf::check_tries(h).records, (std::vector<long>{3, 3}));
    rf_close(h);
  }
  for (int index : {0, 1}) {
    const int h = rf_open("TWO", 0, index);
    ASSERT_GT(h, 0);
    EXPECT_EQ(walk_all(h).records, (std::vector<std::string>{"ABC12", "ABD13", "XYZ99"}));
    rf_close(h);
  }
}

// The keys are built from the record as stored, so an image that differs
// from it still deletes the right record and only that one.
TEST(DeleteRecord, ImageIsNotRead) {
  // The images are another record's data, a key that no record has, no data at all, and fewer
  // bytes than the key.
  const std::vector<std::string> images = {callsign("W1AW"), callsign("ZZZZZZ"), "", "G0"};
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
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
    ASSERT_EQ(rf_delete(h, image), 1);
    EXPECT_EQ(rf_find(h, buf, {"G0ABC"}), 0);
    EXPECT_EQ(walk_all(h).records, (std::vector<std::string>{callsign("G0XYZ"), callsign("W1AW")}));
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    rf_close(h);
  }
}

TEST_F(DeleteTest, RefusalsChangeNothing) {
  add("G0ABC");
  add_item("A");
  std::vector<char> buf(16);
  EXPECT_EQ(rf_delete(9999, buf), 0);
  EXPECT_EQ(rf_errno, RF_BAD_HANDLE);
  // A freshly opened handle has no current element, which the next delete needs in order to be
  // refused with RF_NO_CURRENT.
  reopen();
  const std::string before = file_bytes();
  EXPECT_EQ(rf_delete(h, buf), 0);
  EXPECT_EQ(rf_errno, RF_NO_CURRENT);
  reopen(0);
  // Step 0 tries the record and step 1 its item, as both kinds must be refused on a read-only
  // handle.
  for (int steps = 0; steps < 2; ++steps) {
    SCOPED_TRACE(steps);
    step_to_item(h, "G0ABC", steps);
    EXPECT_EQ(rf_delete(h, buf), 0);
    EXPECT_EQ(rf_errno, RF_READ_ONLY);
  }
  EXPECT_EQ(file_bytes(), before);
}

TEST_F(DeleteTest, SecondDeleteOfAnItemIsRefused) {
  add("G0ABC");
  add_item("A");
  add_item("B");
  step_to_item(h, "G0ABC", 1);
  ASSERT_EQ(rf_delete(h, std::span<const char>()), 1);
  const std::string after = file_bytes();
  // The deleted item stays current, so a walk could go on from it, but a second delete, a rewrite
  // and an add after it are each refused without a write to the file.
  EXPECT_EQ(rf_delete(h, std::span<const char>()), 0);
  EXPECT_EQ(rf_errno, RF_DELETED);
  EXPECT_EQ(rf_rewrite(h, "X", 1), 0);
  EXPECT_EQ(rf_errno, RF_DELETED);
  EXPECT_EQ(rf_add_item(h, "X", 1), 0);
  EXPECT_EQ(rf_errno, RF_DELETED);
  EXPECT_EQ(file_bytes(), after);
}

}  // namespace
}  // namespace rf::test
