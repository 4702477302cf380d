// Tests of the record operations rf_add, rf_find, rf_find_from and rf_next:
// what each leaves as current element, buffer and traversal position, the
// record fill, duplicates, key strings, and buffers that are too short.
#include <string>
#include <vector>

#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

using RecordsTest = KeywordFileTest;

// The length is passed in because record data may hold NUL bytes, at which a conversion from a
// plain char pointer would stop. n must not be negative or exceed v.size().
std::string as_string(const std::vector<char>& v, int n) {
  return std::string(v.data(), static_cast<size_t>(n));
}

TEST_F(RecordsTest, AddedRecordIsCurrentWithoutItemsAndHoldsTheTraversalPosition) {
  add("G0ABC");
  add("W1AW");
  add("K1AAA");
  std::vector<char> buf(16);
  // Zero with RF_OK means the current record has no further item; without a current element the
  // same zero comes with RF_NO_CURRENT.
  EXPECT_EQ(rf_next_item(h, buf), 0);
  EXPECT_EQ(rf_errno, RF_OK);
  add_item("RADIO");  // item operations leave the traversal position alone
  // Keys sort G0ABC, K1AAA, W1AW, so a walk going on from K1AAA, the last one added, has only W1AW
  // left although W1AW was added earlier.
  const KeyWalk w = walk_on(h);
  EXPECT_EQ(w.records, std::vector<std::string>{callsign("W1AW")});
  EXPECT_EQ(items_of(h, "K1AAA"), std::vector<std::string>{"RADIO"});
  EXPECT_EQ(items_of(h, "G0ABC"), std::vector<std::string>{});
}

TEST_F(RecordsTest, DuplicateAddWritesNothingAndLeavesNoCurrentElement) {
  add("W1AW");
  add("G0ABC");
  // W1AW is the last key. Had the refused add kept it as the traversal position, the walk at the
  // end would deliver nothing instead of both records.
  find("W1AW");
  const std::string before = file_bytes();
  // Lower case on purpose: key comparison ignores case here, so g0abc collides with G0ABC.
  const std::string dup = callsign("g0abc");
  EXPECT_EQ(rf_add(h, dup.data(), 6), 0);
  EXPECT_EQ(rf_errno, RF_DUPLICATE_ADD + 0);
  EXPECT_EQ(file_bytes(), before);
  std::vector<char> buf(16);
  EXPECT_EQ(rf_next_item(h, buf), 0);
  EXPECT_EQ(rf_errno, RF_NO_CURRENT);
  EXPECT_EQ(rf_add_item(h, "X", 1), 0);
  EXPECT_EQ(rf_errno, RF_NO_CURRENT);
  // Without a current element rf_next starts at the first record.
  const KeyWalk w = walk_on(h);
  EXPECT_EQ(w.records, (std::vector<std::string>{callsign("G0ABC"), callsign("W1AW")}));
}

TEST_F(RecordsTest, AddRefusedBeforeTheDuplicateCheckLeavesTheCurrentElement) {
  add("G0ABC");
  const int32_t g = add("G0XYZ");
  const std::string before = file_bytes();
  // G0XYZ is current from its add. These refusals come before the duplicate check, so it must stay
  // current, unlike after a duplicate.
  EXPECT_EQ(rf_add(h, "A", 0), 0);
  EXPECT_EQ(rf_errno, RF_BAD_LENGTH);
  EXPECT_EQ(rf_add(9999, "A", 1), 0);
  EXPECT_EQ(rf_errno, RF_BAD_HANDLE);
  const std::string too_long(RF_MAX_DATA + 1, 'A');
  EXPECT_EQ(rf_add(h, too_long.data(), RF_MAX_DATA + 1), 0);
  EXPECT_EQ(rf_errno, RF_BAD_LENGTH);
  EXPECT_EQ(current_position(h), g);
  EXPECT_EQ(file_bytes(), before);

  // Reopening drops the current element, so find sets it again before the refusal can be seen to
  // keep it. W1AW is a new key, which leaves read-only access as the one reason to refuse.
  reopen(0);
  find("G0XYZ");
  EXPECT_EQ(rf_add(h, "W1AW", 4), 0);
  EXPECT_EQ(rf_errno, RF_READ_ONLY);
  EXPECT_EQ(current_position(h), g);
  EXPECT_EQ(file_bytes(), before);
}

TEST(RecordsAdd, ZeroLengthIsRefusedBeforeTheHandle) {
  // Both arguments are wrong here, and the length is the one reported. The call after the loop has
  // a good length and so gets as far as the handle.
  for (int length : {0, -1}) {
    EXPECT_EQ(rf_add(9999, "A", length), 0);
    EXPECT_EQ(rf_errno, RF_BAD_LENGTH);
  }
  EXPECT_EQ(rf_add(9999, "A", 1), 0);
  EXPECT_EQ(rf_errno, RF_BAD_HANDLE);
}

// Keys equal under the alphabet are duplicates; the error names the first
// index that holds one.
TEST(RecordsAdd, DuplicatesFollowKeyEquality) {
  // The file holds only the existing record when the second add comes. For ABC12 and then XYZ12,
  // the key XYZ is new in index 0 but 12 is taken in index 1, hence the error base plus 1.
  struct Case {
    std::string existing;
    // One case has a NUL inside its key, so it needs a string with an explicit length. The split
    // literals keep the hex escape from taking in the B and the octal escape from taking in the
    // digits 34.
    std::string added;
    int result;
    int error;
  };
  // Index 0: letters, 3 bytes at 0. Index 1: digits, 2 bytes at 3.
  const Case cases[] = {
      {"ABC12", "abc34", 0, RF_DUPLICATE_ADD + 0},
      {"ABC12", "XYZ12", 0, RF_DUPLICATE_ADD + 1},
      {"ABC12", "abc12", 0, RF_DUPLICATE_ADD + 0},  // the first index found is named
      {"A-B12", "A/B34", 0, RF_DUPLICATE_ADD + 0},  // unlisted bytes are one symbol
      {"A\xC4"
       "B12",
       "A-B34", 0, RF_DUPLICATE_ADD + 0},
      {"ABC1-", "XYZ1/", 0, RF_DUPLICATE_ADD + 1},
      {"AB 12",
       std::string("AB\0"
                   "34",
                   5),
       1, RF_OK},  // space is not the end of a key
      {"ABC12", "ABD21", 1, RF_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing + " / " + c.added);
    talm::TempDir dir;
    // The list holds one run per index, closed by -1: the alphabet, then the length and offset of
    // a key part.
    ASSERT_EQ(rf_create("TWO", 1, 2, {0, 3, 0, -1, 1, 2, 3, -1}), 1);
    const int h = rf_open("TWO", 1, 0);
    ASSERT_GT(h, 0);
    ASSERT_EQ(rf_add(h, c.existing.data(), 5), 1);
    // A refused second add must leave the file at this size, also when index 0 could take the key
    // and only index 1 refuses it.
    const size_t size = file_bytes("TWO.fil").size();
    EXPECT_EQ(rf_add(h, c.added.data(), 5), c.result);
    EXPECT_EQ(rf_errno, c.error);
    if (c.result == 0) {
      EXPECT_EQ(file_bytes("TWO.fil").size(), size);
    }
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    rf_close(h);
  }
}

// Short record data is lengthened with NULs up to the first byte of every
// key part and then ends in a NUL; longer data is stored as given.
TEST(RecordsAdd, RecordFillStoresWhatTheKeysNeed) {
  struct Case {
    std::vector<int16_t> index;  // one index: alphabet, key parts, -1
    std::string data;
    // With parts at 0 and 10 the fill length is 10 + 1 = 11. Three bytes grow by eight NULs to 11
    // and then already end in a NUL; 11 bytes ending in K get one more and become 12; 14 bytes are
    // the full record length and stay as they are.
    std::string stored;
  };
  const std::string n1(1, '\0');
  const Case cases[] = {
      {{2, 6, 0, -1}, "ABC", "ABC" + n1},
      {{2, 6, 0, -1}, "A", "A" + n1},
      {{2, 6, 0, -1}, "ABCDE", "ABCDE" + n1},
      {{2, 6, 0, -1}, std::string("AB\0", 3), std::string("AB\0", 3)},
      {{2, 6, 0, -1}, "ABCDEF", "ABCDEF"},
      {{2, 6, 0, -1}, std::string("G0ABC\0XY", 8), std::string("G0ABC\0XY", 8)},
      // Parts (6 at 0) and (4 at 10): record length 14, fill length 11.
      {{3, 6, 0, 4, 10, -1}, "ABC", "ABC" + std::string(8, '\0')},
      {{3, 6, 0, 4, 10, -1}, "ABCDEFGHIJK", "ABCDEFGHIJK" + n1},
      {{3, 6, 0, 4, 10, -1}, "ABCDEFGHIJKL", "ABCDEFGHIJKL" + n1},
      {{3, 6, 0, 4, 10, -1}, "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    talm::TempDir dir;
    ASSERT_EQ(rf_create("FILL", 1, 1, c.index), 1);
    const int h = rf_open("FILL", 1, 0);
    ASSERT_GT(h, 0);
    ASSERT_EQ(rf_add(h, c.data.data(), static_cast<int>(c.data.size())), 1);
    const int32_t at = current_position(h);
    std::vector<char> buf(32, '#');
    // An empty start string sorts before the stored key, so this delivers the only record. The
    // length returned counts the fill NULs, not just the bytes handed to rf_add.
    ASSERT_EQ(rf_find_from(h, buf, {""}), static_cast<int>(c.stored.size()));
    EXPECT_EQ(as_string(buf, static_cast<int>(c.stored.size())), c.stored);
    EXPECT_EQ(buf[c.stored.size()], '#');
    rf_close(h);
    const std::string b = file_bytes("FILL.fil");
    // The record is the last element in the file, so everything from its position on must be this
    // one element.
    EXPECT_EQ(b.substr(static_cast<size_t>(at)), element_bytes(0, 0, 0, c.stored));
  }
}

TEST_F(RecordsTest, FindDeliversTheRecordReadyForItsItemsAndForStepping) {
  add("G0ABC");
  add("W1AW");
  add("K1AAA");
  add_item("FM");
  add_item("SSB");
  reopen();
  std::vector<char> buf(16);
  ASSERT_EQ(rf_find(h, buf, {"k1aaa"}), 6);
  EXPECT_EQ(as_string(buf, 6), callsign("K1AAA"));
  EXPECT_EQ(rf_errno, RF_OK);
  // Stepping through the items must not move the traversal position: the walk that follows still
  // goes on from K1AAA and gives W1AW.
  EXPECT_EQ(items_on(h), (std::vector<std::string>{"FM", "SSB"}));
  EXPECT_EQ(walk_on(h).records, std::vector<std::string>{callsign("W1AW")});
}

TEST_F(RecordsTest, FindThatReachesAnotherRecordDeliversIt) {
  add("G0ABC");
  add_item("DX");
  reopen();
  std::vector<char> buf(16);
  // G0ABC is the only record, so the search for GB2XX ends at it although the second character
  // differs. The call returns 0 yet fills the buffer and makes G0ABC current, so a filled buffer
  // is no proof of a match.
  EXPECT_EQ(rf_find(h, buf, {"GB2XX"}), 0);
  EXPECT_EQ(rf_errno, RF_NOT_FOUND);
  EXPECT_EQ(as_string(buf, 6), callsign("G0ABC"));
  EXPECT_EQ(current_position(h), kFirstElement);
  EXPECT_EQ(items_on(h), std::vector<std::string>{"DX"});
}

TEST_F(RecordsTest, FindOnAnEmptySlotChangesNothingButTheTraversalPosition) {
  add("G0ABC");
  add("G0XYZ");
  add("W1AW");
  reopen();
  std::vector<char> buf(16, '#');
  // No current element: rf_next then starts at the first record.
  EXPECT_EQ(rf_find(h, buf, {"G0MMM"}), 0);
  // G0ABC and G0XYZ part at the third character, where the M of G0MMM leads to an empty slot: no
  // record is reached, so nothing is read.
  EXPECT_EQ(rf_errno, RF_NOT_FOUND);
  EXPECT_EQ(buf, std::vector<char>(16, '#'));
  EXPECT_EQ(current_position(h), 0);
  EXPECT_EQ(walk_on(h, 1).records, std::vector<std::string>{callsign("G0ABC")});

  // With a current element rf_next goes on after the key searched.
  find("W1AW");
  const int32_t w = current_position(h);
  std::fill(buf.begin(), buf.end(), '#');
  EXPECT_EQ(rf_find(h, buf, {"G0MMM"}), 0);
  EXPECT_EQ(rf_errno, RF_NOT_FOUND);
  EXPECT_EQ(buf, std::vector<char>(16, '#'));
  EXPECT_EQ(current_position(h), w);
  // Current element and traversal position are separate: W1AW stays current, but the walk goes on
  // from where G0MMM would lie and so delivers G0XYZ and then W1AW itself.
  EXPECT_EQ(walk_on(h).records, (std::vector<std::string>{callsign("G0XYZ"), callsign("W1AW")}));
}

TEST_F(RecordsTest, FindNeedsEveryKeyString) {
  add("G0ABC");
  std::vector<char> buf(16);
  EXPECT_EQ(rf_find(h, buf, {nullptr}), 0);
  EXPECT_EQ(rf_errno, RF_BAD_ARGUMENT);
  EXPECT_EQ(rf_find(h, buf, {}), 0);
  EXPECT_EQ(rf_errno, RF_BAD_ARGUMENT);
}

TEST_F(RecordsTest, FindFromDeliversTheFirstKeyAtOrAfter) {
  for (const char* k : {"G0ABC", "G0XYZ", "W1AW", "111111"}) add(k);
  reopen();
  struct Case {
    const char* from;
    const char* delivered;  // null: RF_END_OF_INDEX
  };
  // Digits sort before letters, and a short key before the longer ones it begins. So 2 and G0 both
  // lead to G0ABC, while G0XYZ1 lies past G0XYZ and reaches W1AW.
  const Case cases[] = {
      {"", "111111"},     {"0ZZZZZ", "111111"}, {"111111", "111111"}, {"2", "G0ABC"},
      {"G0ABC", "G0ABC"}, {"g0abd", "G0XYZ"},   {"G0", "G0ABC"},      {"G0XYZ1", "W1AW"},
      {"W1A", "W1AW"},    {"W1AX", nullptr},    {"ZZZ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::vector<char> buf(16);
    const int n = rf_find_from(h, buf, {c.from});
    if (c.delivered == nullptr) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
    } else {
      EXPECT_EQ(n, 6);
      EXPECT_EQ(rf_errno, RF_OK);
      EXPECT_EQ(as_string(buf, 6), callsign(c.delivered));
    }
  }
}

TEST(RecordsFindFrom, OnlyTheFirstKeyStringOfATwoPartIndex) {
  talm::TempDir dir;
  // Letters, parts (3 at 0) and (3 at 3).
  ASSERT_EQ(rf_create("TWO", 1, 1, {0, 3, 0, 3, 3, -1}), 1);
  const int h = rf_open("TWO", 1, 0);
  ASSERT_GT(h, 0);
  // ABDBBB goes in before ABDAAA, so delivery in order of adding instead of key order would fail
  // the ABD cases.
  for (const char* r : {"ABCXYZ", "ABDBBB", "ABDAAA", "ABEAAA"}) ASSERT_EQ(rf_add(h, r, 6), 1);
  struct Case {
    const char* first;
    bool two;  // a second argument is passed (it may be null)
    const char* second;
    const char* delivered;
  };
  // A second string that is left out or null counts as the lowest: ABD alone gives ABDAAA, while
  // ABD with AAB passes ABDAAA and gives ABDBBB. ABE with ZZZ lies after the last key, ABEAAA.
  const Case cases[] = {
      {"ABD", false, nullptr, "ABDAAA"},  {"ABD", true, nullptr, "ABDAAA"},
      {"ABC", false, nullptr, "ABCXYZ"},  {"ABD", true, "AAB", "ABDBBB"},
      {"ABCD", false, nullptr, "ABCXYZ"},  // a part takes at most its length
      {"AB", false, nullptr, "ABCXYZ"},   {"ABE", true, "ZZZ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + (c.second ? c.second : "-"));
    std::vector<char> buf(16);
    const int n =
        c.two ? rf_find_from(h, buf, {c.first, c.second}) : rf_find_from(h, buf, {c.first});
    if (c.delivered == nullptr) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
    } else {
      EXPECT_EQ(n, 6);
      EXPECT_EQ(as_string(buf, 6), c.delivered);
    }
  }
  std::vector<char> buf(16);
  // Unlike rf_find_from, rf_find takes no partial key: this index has two parts and needs both
  // strings.
  EXPECT_EQ(rf_find(h, buf, {"ABD"}), 0);
  EXPECT_EQ(rf_errno, RF_BAD_ARGUMENT);
  EXPECT_EQ(rf_find(h, buf, {"ABD", "BBB"}), 6);
  rf_close(h);
}

TEST_F(RecordsTest, NextRightAfterOpenDeliversTheFirstRecord) {
  for (const char* k : {"W1AW", "G0XYZ", "9A1AA", "G0ABC"}) add(k);
  reopen(0);
  const KeyWalk w = walk_on(h);
  EXPECT_EQ(w.records, (std::vector<std::string>{callsign("9A1AA"), callsign("G0ABC"),
                                                 callsign("G0XYZ"), callsign("W1AW")}));
  EXPECT_EQ(w.end_errno, RF_END_OF_INDEX);
}

// The scanner's walk: from the last-scanned marker on through the users.
TEST(RecordsFindFrom, WalkFromTheMarker) {
  struct Case {
    bool marker;
    std::vector<std::string> walk;
  };
  const Case cases[] = {
      {true, {callsign("111111"), callsign("G0ABC"), callsign("G0XYZ")}},
      {false, {callsign("G0ABC"), callsign("G0XYZ")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    // 0ABCDE sorts before 111111, so it must be missing from both walks.
    std::vector<std::string> adds = {callsign("G0XYZ"), callsign("0ABCDE"), callsign("G0ABC")};
    if (c.marker) adds.push_back(callsign("111111"));
    for (const std::string& r : adds) ASSERT_EQ(rf_add(h, r.data(), 6), 1);
    rf_close(h);
    h = rf_open(kName, 0, 0);
    ASSERT_GT(h, 0);
    std::vector<char> buf(16);
    // Without the marker record this delivers the next key, G0ABC. The walk starts behind the
    // delivered record, which is why that one is put in front of the list afterwards.
    ASSERT_EQ(rf_find_from(h, buf, {"111111"}), 6);
    KeyWalk w = walk_on(h);
    w.records.insert(w.records.begin(), as_string(buf, 6));
    EXPECT_EQ(w.records, c.walk);
    EXPECT_EQ(w.end_errno, RF_END_OF_INDEX);
    rf_close(h);
  }
}

// A record longer than the buffer is not read; nothing lands past the span.
TEST_F(RecordsTest, RecordLongerThanTheBufferIsAReadError) {
  add("G0ABC");
  // The key field of 6 bytes plus 30 more makes 36, too long for the span of 10 below, while G0ABC
  // with its 6 bytes fits.
  const std::string big = "W1AW" + std::string(2, '\0') + std::string(30, 'x');
  ASSERT_EQ(rf_add(h, big.data(), static_cast<int>(big.size())), 1);
  reopen();
  std::vector<char> storage(64, '#');
  const std::span<char> small(storage.data(), 10);
  EXPECT_EQ(rf_find(h, small, {"W1AW"}), 0);
  EXPECT_EQ(rf_errno, RF_READ_ERROR);
  EXPECT_EQ(rf_find_from(h, small, {"W"}), 0);
  EXPECT_EQ(rf_errno, RF_READ_ERROR);
  // Delivering G0ABC sets the position, so the rf_next after it runs into the long W1AW.
  ASSERT_EQ(rf_find(h, small, {"G0ABC"}), 6);
  EXPECT_EQ(rf_next(h, small), 0);
  EXPECT_EQ(rf_errno, RF_READ_ERROR);
  EXPECT_EQ(std::string(storage.data() + 10, 54), std::string(54, '#'));
  // A buffer that holds it exactly.
  EXPECT_EQ(rf_find(h, std::span<char>(storage.data(), big.size()), {"W1AW"}),
            static_cast<int>(big.size()));
  EXPECT_EQ(std::string(storage.data(), big.size()), big);
}

TEST_F(RecordsTest, LongestRecordIsStoredAndFound) {
  std::string big(RF_MAX_DATA, 'A');
  ASSERT_EQ(rf_add(h, big.data(), RF_MAX_DATA), 1);
  std::vector<char> buf(RF_MAX_DATA);
  EXPECT_EQ(rf_find(h, buf, {"AAAAAA"}), RF_MAX_DATA);
  // 32767 is the size of the whole element, the data and its 15 framing bytes, which puts
  // RF_MAX_DATA at 32752.
  EXPECT_EQ(static_cast<int>(file_bytes().size()), kFirstElement + 32767);
}

}  // namespace
}  // namespace rf::test
