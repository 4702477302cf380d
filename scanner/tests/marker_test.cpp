// The last-scanned marker: its item text, and reading and storing it in the
// keyword file.
#include <gtest/gtest.h>

#include "recfile/recfile.h"
#include "scanner/marker.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::ChangeDir;
using test::make_keyword_file;
using test::marker_item;
using test::TempDir;

// Six characters is a minimum width, not a limit: 42 gets four leading spaces, while 1000000 keeps
// all seven digits instead of losing one.
TEST(MarkerText, FormatsRightAlignedAndWhole) {
  struct Case {
    uint32_t value;
    const char* want;
  };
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
  // Leading blanks, a tab included, are skipped and reading stops at the first character that is
  // no digit, so "  12x4" gives 12. With no digit there, as in "-5" or an empty item, the result
  // is 0. A number too large for 32 bits is held at 4294967295 rather than wrapped.
  for (const Case& c : {Case{"     0", 0}, Case{"    42", 42}, Case{"999999", 999999},
                        Case{"1234567", 1234567}, Case{"  12x4", 12}, Case{"\t 7", 7}, Case{"", 0},
                        Case{"      ", 0}, Case{"abc", 0}, Case{"-5", 0}, Case{"+5", 0},
                        Case{"4294967295", 4294967295u}, Case{"99999999999", 4294967295u}}) {
    EXPECT_EQ(parse_marker(c.item), c.want) << '"' << c.item << '"';
  }
}

// Opens the keyword file in dir, runs body with the handle, closes it.
template <typename Body>
void with_keyword_file(const std::string& dir, Body body) {
  // The file is opened by a relative name, so the folder has to change first.
  ChangeDir cd(dir);
  int h = rf_open("TALMERON", 1, 0);
  // A failed open leaves only this helper: body is skipped, but the calling test goes on to its
  // next check.
  ASSERT_NE(h, 0) << rf_errno;
  body(h);
  rf_close(h);
}

TEST(Marker, MissingRecordIsCreatedWithZero) {
  TempDir dir;
  make_keyword_file(dir.path(), {{"Q1ABC", {"SAT"}}});
  with_keyword_file(dir.path(), [](int h) { EXPECT_EQ(read_marker(h), 0u); });
  // Read after the handle is closed, this shows that read_marker wrote the zero to the file and
  // did not just return it.
  EXPECT_EQ(marker_item(dir.path()), "     0");
}

TEST(Marker, RecordWithoutItemGetsZero) {
  TempDir dir;
  // The marker is kept under the key 111111, here present with no item.
  make_keyword_file(dir.path(), {{"111111", {}}, {"Q1ABC", {"SAT"}}});
  with_keyword_file(dir.path(), [](int h) { EXPECT_EQ(read_marker(h), 0u); });
  EXPECT_EQ(marker_item(dir.path()), "     0");
}

TEST(Marker, ReadsTheFirstItemOnly) {
  TempDir dir;
  make_keyword_file(dir.path(), {{"111111", {"  4711", "    99"}}});
  with_keyword_file(dir.path(), [](int h) { EXPECT_EQ(read_marker(h), 4711u); });
}

TEST(Marker, StoredValuesReadBack) {
  for (uint32_t value : {0u, 42u, 999999u, 1000000u, 123456789u}) {
    TempDir dir;
    // The old item is six characters long, so storing 1000000 or 123456789 also covers an item
    // that grows.
    make_keyword_file(dir.path(), {{"Q1ABC", {"SAT"}}}, "    17");
    with_keyword_file(dir.path(), [value](int h) { EXPECT_TRUE(store_marker(h, value)); });
    EXPECT_EQ(marker_item(dir.path()), format_marker(value));
    with_keyword_file(dir.path(), [value](int h) { EXPECT_EQ(read_marker(h), value); });
  }
}

TEST(Marker, StoreCreatesRecordOrItem) {
  TempDir a;
  make_keyword_file(a.path(), {{"Q1ABC", {"SAT"}}});
  with_keyword_file(a.path(), [](int h) { EXPECT_TRUE(store_marker(h, 5)); });
  EXPECT_EQ(marker_item(a.path()), "     5");

  TempDir b;
  make_keyword_file(b.path(), {{"111111", {}}});
  with_keyword_file(b.path(), [](int h) { EXPECT_TRUE(store_marker(h, 6)); });
  EXPECT_EQ(marker_item(b.path()), "     6");
}

TEST(Marker, CreationDoesNotTouchOtherUsers) {
  TempDir dir;
  make_keyword_file(dir.path(), {{"Q1ABC", {"SAT"}}, {"Q2XYZ", {"DX"}}});
  with_keyword_file(dir.path(), [](int h) {
    EXPECT_EQ(read_marker(h), 0u);
    std::vector<char> buf(RF_MAX_DATA);
    for (const char* user : {"Q1ABC", "Q2XYZ"}) {
      ASSERT_GT(rf_find(h, buf, {user}), 0);
      ASSERT_GT(rf_next_item(h, buf), 0);
      // Each user was given one keyword, so a second item would be a marker put into the wrong
      // record.
      EXPECT_EQ(rf_next_item(h, buf), 0) << user;
    }
  });
}

}  // namespace
}  // namespace talm
