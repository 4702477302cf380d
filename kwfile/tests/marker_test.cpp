// The last-scanned marker: its item text, and reading, creating and storing
// it in the keyword file.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "kwfile/keyword_file.h"
#include "kwfile/marker.h"
#include "kwfile/users.h"
#include "recfile/recfile.h"
#include "testsupport/keyword_fixture.h"
#include "testsupport/temp_dir.h"

namespace talm {
namespace {

using namespace std::chrono_literals;

// Checks the marker's text form in both directions, then the marker functions on small keyword
// files in a temporary folder. The file tests build a file with the fixture, work on it through an
// open handle and close it. Where they look at the stored item, they do so after the close, so
// they see what reached the disk and not what the handle still holds.
TEST(MarkerText, FormatsRightAlignedAndWhole) {
  struct Case {
    uint32_t value;
    const char* want;
  };
  // The width is a minimum: 42 is padded to six characters, while 1000000 keeps all seven digits.
  for (const Case& c : {Case{0, "     0"}, Case{42, "    42"}, Case{999999, "999999"},
                        Case{1000000, "1000000"}, Case{4294967295u, "4294967295"}}) {
    EXPECT_EQ(format_marker(c.value), c.want);
  }
}

TEST(MarkerText, ParsesLeadingDigitsAfterSpaces) {
  struct Case {
    std::string item;
    uint32_t want;
  };
  // Parsing stops at the first character that is no digit: "  12x4" gives 12, and a sign gives 0
  // because no digit comes before it. "99999999999" is over the 32-bit range and gives the largest
  // value.
  for (const Case& c : {Case{"     0", 0}, Case{"    42", 42}, Case{"999999", 999999},
                        Case{"1234567", 1234567}, Case{"  12x4", 12}, Case{"\t 7", 7}, Case{"", 0},
                        Case{"      ", 0}, Case{"abc", 0}, Case{"-5", 0}, Case{"+5", 0},
                        Case{"4294967295", 4294967295u}, Case{"99999999999", 4294967295u}}) {
    EXPECT_EQ(parse_marker(c.item), c.want) << '"' << c.item << '"';
  }
}

// Opens the keyword file in the current folder, runs body with the handle,
// closes it.
void with_keyword_file(const std::function<void(int)>& body) {
  KeywordFile file;
  // A failed ASSERT leaves this helper, not the test that called it; body is then skipped and the
  // test goes on to its own checks.
  ASSERT_EQ(open_keyword_file(file, KeywordOpen::kWrite, 0ms), KwResult::kOk) << rf_errno;
  body(file.handle);
  EXPECT_EQ(close_keyword_file(file), KwResult::kOk);
}

// Reads the marker as a scan does: a missing one is created with 0.
uint32_t read_or_create(int handle) {
  // Starts at 99 so that the check for 0 proves read_marker sets value even when it finds nothing.
  uint32_t value = 99;
  KwResult r = read_marker(handle, value);
  if (r == KwResult::kNotFound) {
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(create_marker(handle), KwResult::kOk);
  } else {
    EXPECT_EQ(r, KwResult::kOk);
  }
  return value;
}

TEST(Marker, MissingRecordIsCreatedWithZero) {
  TempDir dir;
  make_keyword_file("", {{"Q1ABC", {"SAT"}}});
  with_keyword_file([](int h) { EXPECT_EQ(read_or_create(h), 0u); });
  EXPECT_EQ(stored_marker_item(), "     0");
}

// A record without an item also reads as kNotFound, but creating must then add just the item.
TEST(Marker, RecordWithoutItemGetsZero) {
  TempDir dir;
  make_keyword_file("", {{"111111", {}}, {"Q1ABC", {"SAT"}}});
  with_keyword_file([](int h) { EXPECT_EQ(read_or_create(h), 0u); });
  EXPECT_EQ(stored_marker_item(), "     0");
}

TEST(Marker, ReadsTheFirstItemOnly) {
  TempDir dir;
  make_keyword_file("", {{"111111", {"  4711", "    99"}}});
  // The second item, "    99", must have no say in the result.
  with_keyword_file([](int h) { EXPECT_EQ(read_or_create(h), 4711u); });
  // Creating keeps a first item that is there.
  with_keyword_file([](int h) { EXPECT_EQ(create_marker(h), KwResult::kOk); });
  EXPECT_EQ(stored_marker_item(), "  4711");
}

TEST(Marker, StoredValuesReadBack) {
  // 1000000 and 123456789 need seven and nine characters, so the stored six-character item has to
  // grow.
  for (uint32_t value : {0u, 42u, 999999u, 1000000u, 123456789u}) {
    // A new folder for each value, so that each store starts from the item "    17".
    TempDir dir;
    make_keyword_file("", {{"Q1ABC", {"SAT"}}}, "    17");
    with_keyword_file([value](int h) { EXPECT_EQ(store_marker(h, value), KwResult::kOk); });
    EXPECT_EQ(stored_marker_item(), format_marker(value));
    with_keyword_file([value](int h) { EXPECT_EQ(read_or_create(h), value); });
  }
}

TEST(Marker, StoreCreatesRecordOrItem) {
  {
    // The block ends the first folder's life before the second one is made.
    TempDir a;
    make_keyword_file("", {{"Q1ABC", {"SAT"}}});
    with_keyword_file([](int h) { EXPECT_EQ(store_marker(h, 5), KwResult::kOk); });
    EXPECT_EQ(stored_marker_item(), "     5");
  }
  TempDir b;
  make_keyword_file("", {{"111111", {}}});
  with_keyword_file([](int h) { EXPECT_EQ(store_marker(h, 6), KwResult::kOk); });
  EXPECT_EQ(stored_marker_item(), "     6");
}

TEST(Marker, CreationDoesNotTouchOtherUsers) {
  TempDir dir;
  make_keyword_file("", {{"Q1ABC", {"SAT"}}, {"Q2XYZ", {"DX"}}});
  with_keyword_file([](int h) { EXPECT_EQ(read_or_create(h), 0u); });
  // The new record comes first in key order, and both users keep their keywords.
  EXPECT_EQ(stored_users(), (std::vector<FixtureUser>{
                                {"111111", {"     0"}}, {"Q1ABC", {"SAT"}}, {"Q2XYZ", {"DX"}}}));
}

TEST(Marker, AStoreThatCannotWriteIsReported) {
  TempDir dir;
  make_keyword_file("", {{"Q1ABC", {"SAT"}}}, "     3");
  KeywordFile file;
  // Opened for reading, so the library has to refuse the rewrite.
  ASSERT_EQ(open_keyword_file(file, KeywordOpen::kRead, 0ms), KwResult::kOk);
  EXPECT_EQ(store_marker(file.handle, 9), KwResult::kWriteError);
  EXPECT_EQ(create_marker(file.handle), KwResult::kOk);  // it is there: nothing to write
  close_keyword_file(file);
  EXPECT_EQ(stored_marker_item(), "     3");
}

}  // namespace
}  // namespace talm
