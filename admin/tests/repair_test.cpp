// TALMADM repair: a sound file comes through whole; damage is salvaged by
// every route (back links past a broken forward link, the element scan for
// records the index lost, a rebuilt header); the old file is always kept;
// a file that is no keyword file is never changed; and under random damage
// every keyword that the library can still reach is kept.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "admin/file_check.h"
#include "admin/keyword_target.h"
#include "admin/record_image.h"
#include "admin/salvage.h"
#include "admin/tests/admin_fixture.h"
#include "kwfile/schema.h"
#include "recfile/recfile.h"

namespace talm::admin::test {
namespace {

using RepairTest = AdminTest;

TEST_F(RepairTest, SoundFileComesThroughWhole) {
  make_file(standard_contents());
  const std::string before = read_bytes();
  const AdminRun r = admin({"repair"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The marker is named apart and is not counted among the users, though it is stored as a record
  // like theirs.
  EXPECT_EQ(r.out, "salvaged 3 users and 4 keywords and the marker into TALMERON.REP\n");
  EXPECT_EQ(contents_of("TALMERON.REP"), standard_contents());
  EXPECT_EQ(read_bytes(), before);
}

TEST_F(RepairTest, EachRouteBringsBackWhatTheIndexWalkMisses) {
  struct Case {
    const char* name;
    // Runs after make_file, since element_position has to find the element in the file as it was
    // written.
    std::function<void()> damage;
    KeywordContents expected;
    const char* said;  // a line of the report
  };
  const KeywordContents whole = standard_contents();
  KeywordContents without_orbit = whole;
  without_orbit.records[1].items = {"SAT", "APRS"};
  // Each case damages one place. A link of 3 points into the first 16 bytes, where no element
  // lies. The slot for W is at 16 + 1 + 4 * (14 + 22) = 161. Losing ORBIT must not cost APRS,
  // which stands behind it, and a lost marker item leaves the marker record in place with no
  // items.
  const std::vector<Case> cases = {
      {"forward link into the header", [] { patch(element_position("SAT") + 5, le32(3)); }, whole,
       "found by its back link"},
      {"index slot lost", [] { patch(16 + 1 + 4 * (14 + 'W' - 'A'), le32(0)); }, whole,
       "user W1AW found by the element scan"},
      {"descriptors damaged", [] { patch(6, le16(9999)); }, whole,
       "the header and descriptors were damaged and are rebuilt"},
      {"item unreadable", [] { patch(element_position("ORBIT") + 9, le16(0)); }, without_orbit,
       "bytes cannot be read"},
      {"marker item lost", [] { patch(element_position("  4140"), "\x82"); },
       KeywordContents{
           {StoredRecord{"111111", {}}, whole.records[1], whole.records[2], whole.records[3]}},
       "lost: the last-scanned marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_file(whole);
    c.damage();
    // Taken after the damage, so that the last check of the loop proves that repair without
    // --replace leaves even a damaged file byte for byte alone.
    const std::string damaged = read_bytes();
    const AdminRun r = admin({"repair"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(contents_of("TALMERON.REP"), c.expected) << r.out;
    // Equal contents do not prove sound links and index, so the new file has to pass the check as
    // well.
    EXPECT_EQ(admin({"check", "TALMERON.REP"}).status, 0);
    EXPECT_EQ(read_bytes(), damaged);
  }
}

TEST_F(RepairTest, ReplaceKeepsTheOldFileAndNeverOverwritesAKeptOne) {
  make_file(standard_contents());
  // A negative link can be no position in the file, so the walk forward from SAT breaks here.
  patch(element_position("SAT") + 5, le32(-7));
  const std::string damaged = read_bytes();
  AdminRun r = admin({"repair", "--replace"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("TALMERON.fil is replaced; the old file is kept as TALMERON.DMG"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read_bytes("TALMERON.DMG"), damaged);
  EXPECT_EQ(contents_of(), standard_contents());
  EXPECT_EQ(admin({"check"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists("TALMERON.REP"));

  const std::string repaired = read_bytes();
  // The file is sound by now, but the kept TALMERON.DMG is in the way. The command has to refuse
  // before it moves anything, or the only copy of the damaged file would be lost.
  r = admin({"repair", "--replace"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("TALMERON.DMG is already there"), std::string::npos) << r.err;
  EXPECT_EQ(read_bytes(), repaired);
  EXPECT_EQ(read_bytes("TALMERON.DMG"), damaged);
}

TEST_F(RepairTest, ForeignFileIsNeverChanged) {
  const std::string text(4000, '\x1A');
  write_bytes(text);
  const AdminRun r = admin({"repair", "--replace"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a keyword file"), std::string::npos) << r.err;
  EXPECT_EQ(read_bytes(), text);
  EXPECT_FALSE(std::filesystem::exists("TALMERON.REP"));
  EXPECT_FALSE(std::filesystem::exists("TALMERON.DMG"));
}

// Gives both maps of the random test the same key for a callsign, whatever its case. The cast to
// unsigned char is needed because toupper is undefined for negative values.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The keywords of every user that the library still delivers from the
// damaged file: rf_find by the callsign, then rf_next_item to the end or to
// the first failure.
std::map<std::string, std::vector<std::string>> library_reach(const KeywordContents& original) {
  std::map<std::string, std::vector<std::string>> reach;
  const int h = rf_open(kFile, 0, 0);
  // A file that the library cannot open delivers nothing, so the round then demands no keyword of
  // salvage.
  if (h == 0) return reach;
  std::vector<char> buffer(RF_MAX_DATA);
  for (const StoredRecord& r : original.records) {
    const std::string call = callsign_of(r.data);
    if (rf_find(h, buffer, {call.c_str()}) <= 0) continue;
    std::vector<std::string>& items = reach[upper(call)];
    // Damaged links can form a ring that rf_next_item would follow without end; 100 steps are far
    // more than the three keywords of a user.
    for (int n = 0, steps = 0; steps < 100 && (n = rf_next_item(h, buffer)) > 0; ++steps) {
      items.emplace_back(buffer.data(), static_cast<size_t>(n));
    }
  }
  rf_close(h);
  return reach;
}

// Looks through all records, not just one user's: a damaged link can lead into another user's
// chain, and salvage must then keep that keyword under the user who reached it.
bool was_keyword(const KeywordContents& original, const std::string& text) {
  for (const StoredRecord& r : original.records) {
    if (std::find(r.items.begin(), r.items.end(), text) != r.items.end()) return true;
  }
  return false;
}

TEST_F(RepairTest, RandomDamageKeepsEveryKeywordTheLibraryStillReaches) {
  // Thirty users with three keywords each: one of their own, one that all share and one that some
  // share. User 8 is K8AA with SAT8, DX and WX1.
  KeywordContents original{{marker(321)}};
  for (int u = 0; u < 30; ++u) {
    original.records.push_back(
        user("K" + std::to_string(u) + "AA",
             {"SAT" + std::to_string(u), "DX", "WX" + std::to_string(u % 7)}));
  }
  // A fixed seed makes each round repeatable; the trace below names the round that failed.
  std::mt19937 random(20261220);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    make_file(original);
    std::string bytes = read_bytes();
    const int hits = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < hits; ++i) {
      // One to six bytes are overwritten, all past the first 16. With the header spared, salvage
      // has no ground to reject the file, which is why usable is asserted below.
      bytes[16 + random() % (bytes.size() - 16)] = static_cast<char>(random() % 256);
    }
    write_bytes(bytes);
    const std::map<std::string, std::vector<std::string>> reach = library_reach(original);
    const SalvageReport report = salvage(bytes);
    ASSERT_TRUE(report.usable);
    std::map<std::string, std::vector<std::string>> kept;
    for (const StoredRecord& r : report.contents.records) {
      std::vector<std::string>& items = kept[upper(callsign_of(r.data))];
      // Appended, not assigned: salvage may return more than one record with the same callsign,
      // and their keywords count together.
      items.insert(items.end(), r.items.begin(), r.items.end());
    }
    for (const auto& [call, items] : reach) {
      for (const std::string& item : items) {
        // Damage inside an item's bytes makes text that was never a keyword.
        if (!was_keyword(original, item)) continue;
        const std::vector<std::string>& k = kept[call];
        // Tested in one direction: salvage may keep more than the library reaches, but not less.
        EXPECT_NE(std::find(k.begin(), k.end(), item), k.end()) << call << " lost " << item;
      }
    }
    std::string error;
    std::filesystem::remove("TALMERON.REP");
    ASSERT_TRUE(write_contents("TALMERON.REP", report.contents, &error)) << error;
    const AdminRun check = admin({"check", "TALMERON.REP"});
    EXPECT_EQ(check.status, 0) << check.out;
  }
}

// Damage anywhere, the header included, and files cut at any length: check
// and salvage always end, and whatever salvage keeps makes a sound file.
TEST_F(RepairTest, DamageAnywhereNeverStopsCheckOrSalvage) {
  make_file(standard_contents());
  const std::string original = read_bytes();
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string bytes = original;
    // Every third round cuts the file, to between 0 bytes and one byte less than its full size.
    if (round % 3 == 0) bytes.resize(random() % bytes.size());
    const int hits = static_cast<int>(random() % 8);
    // A cut to 0 bytes leaves nothing to overwrite, and the remainder by a size of 0 would be
    // undefined. With 0 hits an uncut file stays whole.
    for (int i = 0; i < hits && !bytes.empty(); ++i) {
      bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
    }
    const CheckReport check = check_image(RecordImage(bytes));
    // A file cut short always leads somewhere outside itself.
    if (bytes.size() < original.size()) {
      EXPECT_FALSE(check.sound());
    }
    const SalvageReport report = salvage(bytes);
    // Here the header may be hit or cut away, so giving the file up is a valid result.
    if (!report.usable) continue;
    std::filesystem::remove("TALMERON.REP");
    std::string error;
    ASSERT_TRUE(write_contents("TALMERON.REP", report.contents, &error)) << error;
    // Read back from the disk, so that the check judges what was really written.
    const std::optional<std::string> written = read_whole_file("TALMERON.REP", &error);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(check_image(RecordImage(*written)).sound());
  }
}

}  // namespace
}  // namespace talm::admin::test
