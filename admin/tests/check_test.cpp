// TALMADM check: a sound file passes; each kind of damage that the record
// file library must survive is found and named with its position; a file
// that is missing or is no keyword file is reported and left as it is.
#include <filesystem>

#include "admin/record_image.h"
#include "admin/tests/admin_fixture.h"

namespace talm::admin::test {
namespace {

// Each test starts from the standard file, whose element and node positions SetUp works out anew,
// so the cases name places by meaning and not by fixed numbers. The damage test overwrites a few
// bytes at such a place, runs check and looks for a problem line with the expected position and
// words. It also compares the file's bytes afterwards, since check may only read. The other tests
// cover a sound file, deleted keywords, and files that are missing, foreign or empty.
constexpr int32_t kRoot = 16;
// These four are offsets from an element's first byte, its status. Links are 4 bytes wide and
// lengths 2, so the data begins at 13, which the marker case below relies on.
constexpr int kForward = 5;
constexpr int kBack = 1;
constexpr int kDataLength = 9;
constexpr int kSlackLength = 11;

// Digits take slots 4 to 13 and capitals 14 to 39, so 'G' is 20 and 'W' is 36. Other characters
// are not handled.
int alnum(char c) { return c >= '0' && c <= '9' ? 4 + (c - '0') : 14 + (c - 'A'); }
// A tag byte precedes the 4-byte slots: slot 20 of the root lies at 16 + 1 + 80 = 97. Slot 0 is
// the parent link, and slot 39 ends at offset 161, where the node's size word begins.
int64_t slot_at(int64_t node, int s) { return node + 1 + 4 * s; }

class CheckTest : public AdminTest {
 protected:
  void SetUp() override {
    make_file(standard_contents());
    const std::string b = read_bytes();
    g0abc = element_position(record_data("G0ABC"));
    g0xyz = element_position(record_data("G0XYZ"));
    w1aw = element_position(record_data("W1AW"));
    sat = element_position("SAT");
    orbit = element_position("ORBIT");
    aprs = element_position("APRS");
    // A negative slot leads to a child node and a positive one to a record, hence the minus sign.
    // G0ABC and G0XYZ share two characters, so the path runs from the root by G to n1 and by 0 to
    // n2, where the third character parts them.
    n1 = -word32(b, slot_at(kRoot, alnum('G')));
    n2 = -word32(b, slot_at(n1, alnum('0')));
    end = static_cast<int32_t>(b.size());
    ASSERT_GT(n2, n1);
    // element_position gives -1 for data it cannot find. A failure here keeps the test body from
    // running on wrong positions.
    ASSERT_GT(aprs, 0);
  }
  int32_t g0abc = 0, g0xyz = 0, w1aw = 0, sat = 0, orbit = 0, aprs = 0, n1 = 0, n2 = 0, end = 0;
};

TEST_F(CheckTest, SoundFilePasses) {
  const AdminRun r = admin({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "TALMERON.fil: sound: 3 users, 4 keywords, a marker, 0 dead bytes of " +
                       std::to_string(end) + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CheckTest, DeletedKeywordsAreDeadBytesNotProblems) {
  ASSERT_EQ(admin({"keyword", "delete", "G0ABC", "ORBIT"}).status, 0);
  const AdminRun r = admin({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The whole element counts as dead, not just the 5 letters of ORBIT: 13 bytes stand before the
  // text and 2 after it.
  EXPECT_NE(r.out.find("3 keywords, a marker, 20 dead bytes"), std::string::npos) << r.out;
}

struct Damage {
  const char* name;
  int64_t pos;        // where to write; -1: cut the last 4 bytes off
  std::string bytes;  // what to write there
  // A negative value means that no position is demanded; the line must then only begin with the
  // file's name.
  int64_t reported;   // the position the problem must name
  const char* words;  // words the problem line must hold
};

TEST_F(CheckTest, FindsEachKindOfDamageWithItsPosition) {
  // No other key begins with W, so this root slot, at 16 + 1 + 144 = 161, holds W1AW's record
  // directly. Overwriting it leaves the path to the G records whole.
  const int64_t w_slot = slot_at(kRoot, alnum('W'));
  // The table is built while the file is still sound, because the marker case looks up its
  // position on disk. In a slot, le32(-x) poses as a child node and le32(x) as a record. Values
  // near the end test the room left: 100 bytes cannot hold a node of 163. Bytes with a NUL are
  // built with an explicit length, as a plain literal would stop at it.
  const std::vector<Damage> cases = {
      {"item link back to an earlier item", aprs + kForward, le32(sat), aprs + kForward, "loops"},
      {"item link to itself", orbit + kForward, le32(orbit), orbit + kForward, "loops"},
      {"item link to the record", sat + kForward, le32(g0abc), sat + kForward, "not a live item"},
      {"item link to another record", aprs + kForward, le32(w1aw), aprs + kForward,
       "not a live item"},
      {"item link to a node", aprs + kForward, le32(n1), aprs + kForward, "no element"},
      {"item link into the header", aprs + kForward, le32(3), aprs + kForward, "no element"},
      {"item link past the end", aprs + kForward, le32(end + 100), aprs + kForward, "no element"},
      {"item link into the last bytes", aprs + kForward, le32(end - 3), aprs + kForward,
       "no element"},
      {"item link negative", orbit + kForward, le32(-sat), orbit + kForward, "no element"},
      {"item back link wrong", orbit + kBack, le32(end + 50), orbit + kBack, "back link"},
      {"record back link set", g0abc + kBack, le32(sat), g0abc + kBack, "back link"},
      {"child link to a record", w_slot, le32(-g0abc), -1, "node"},
      {"child link to an item", w_slot, le32(-sat), -1, "node"},
      {"child link past the end", w_slot, le32(-(end + 1000)), end + 1000, "outside the file"},
      {"child link into the last bytes", w_slot, le32(-(end - 100)), end - 100, "node there"},
      {"record slot past the end", w_slot, le32(end + 1000), w_slot, "outside the file"},
      {"record slot at an item", w_slot, le32(orbit), w_slot, "an item"},
      {"record slot at a node", w_slot, le32(n1), w_slot, "not an element"},
      {"record slot at the root", w_slot, le32(kRoot), w_slot, "before the first element"},
      {"record slot in the header", w_slot, le32(2), w_slot, "before the first element"},
      {"record slot to another record", w_slot, le32(g0xyz), g0xyz, "key does not lead"},
      {"node tag of another index", n1, "5", n1, "wrong tag"},
      {"node tag of an element", n1, std::string(1, '\0'), n1, "wrong tag"},
      {"node total size", n1 + 163 - 2, le16(55), n1, "size word"},
      {"parent link wrong", n2 + 1, le32(-(end + 1000)), n2, "parent link"},
      {"parent link to a record", n2 + 1, le32(-w1aw), n2, "parent link"},
      {"root slot back to the root", w_slot, le32(-kRoot), w_slot, "reached twice"},
      {"lower node slot to its parent", slot_at(n2, 39), le32(-n1), slot_at(n2, 39),
       "reached twice"},
      {"lower node slot to the root", slot_at(n2, 39), le32(-kRoot), slot_at(n2, 39),
       "reached twice"},
      {"record status unknown", w1aw, "\x40", w_slot, "unknown status"},
      {"record data length 0", w1aw + kDataLength, le16(0), w_slot, "data length 0"},
      {"record data past the end", w1aw + kDataLength, le16(30000), w_slot, "past the end"},
      {"record slack past the end", w1aw + kSlackLength, le16(100), w_slot, "past the end"},
      {"record cut short", -1, "", w_slot, "past the end"},
      {"record made deleted", w1aw, "\x80", w_slot, "a deleted record"},
      {"item made deleted but linked", orbit, "\x82", sat + kForward, "deleted element"},
      {"marker item not a number", element_position("  4140") + 13, "ab",
       element_position("  4140"), "not a bulletin number"},
      {"bad magic", 0, "XX", 0, "not a record file"},
      {"index count 0", 2, le16(0), 2, "index count"},
      {"descriptor size odd", 4, le16(11), 4, "descriptor area"},
      {"alphabet 7", 8, le16(7), 8, "alphabet"},
      {"root moved", 6, le16(20), 6, "root position"},
      {"key part length 7", 12, le16(7), 6, "not laid out as the keyword file"},
      {"trailing garbage", end, std::string("\x01\x02\x03", 3), end, "form no node or element"},
  };
  // Every case damages a fresh copy of this, so one case's damage never carries over into the
  // next.
  const std::string original = read_bytes();
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = original;
    if (c.pos < 0) {
      // The file ends with W1AW's record, which has no items after it, so the cut falls inside
      // that record and is reported at the slot leading to it.
      damaged.resize(damaged.size() - 4);
    } else {
      // This lengthens the file only for a case that writes beyond the end, such as the 3 bytes of
      // trailing garbage.
      damaged.resize(std::max(damaged.size(), static_cast<size_t>(c.pos) + c.bytes.size()));
      damaged.replace(static_cast<size_t>(c.pos), c.bytes.size(), c.bytes);
    }
    write_bytes(damaged);
    const AdminRun r = admin({"check"});
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string line_start = c.reported >= 0
                                       ? "TALMERON.fil: at " + std::to_string(c.reported) + ": "
                                       : "TALMERON.fil: ";
    bool named = false;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      // One damaged spot can cause several problem lines, so a single match is enough, but
      // position and words must stand in the same line. The colon after the number keeps 16 from
      // matching 161.
      if (line.rfind(line_start, 0) == 0 && line.find(c.words) != std::string::npos) named = true;
    }
    EXPECT_TRUE(named) << "no line \"" << line_start << "...\" with \"" << c.words << "\" in\n"
                       << r.out;
    EXPECT_NE(r.out.find("not sound"), std::string::npos);
    EXPECT_EQ(read_bytes(), damaged) << "check changed the file";
  }
}

TEST_F(CheckTest, MissingOrForeignFileIsReportedAndLeftAlone) {
  std::filesystem::remove(kFile);
  AdminRun r = admin({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("there is no file TALMERON.fil"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(kFile));

  const std::string text = "this is a letter, not a keyword file\r\n";
  write_bytes(text, "LETTER.TXT");
  r = admin({"check", "LETTER.TXT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("not a record file"), std::string::npos) << r.out;
  EXPECT_EQ(read_bytes("LETTER.TXT"), text);

  // An empty file exists and is judged on the output stream, unlike the missing one above, which
  // is an error on the other stream.
  write_bytes("", kFile);
  r = admin({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("empty"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace talm::admin::test
