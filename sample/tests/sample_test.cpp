// The sample BBS: its directory follows the host's format, every bulletin
// has its message file, the later bulletins are added once, and each sample
// user's SCAN list finds the bulletins the demo tells about.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/text.h"
#include "sample/sample_bulletins.h"
#include "scanner/directory_walk.h"
#include "testsupport/temp_dir.h"

namespace talm::sample {
namespace {

// Runs the sample writers against a temporary host folder and checks what lands on disk. The
// fixture creates the folders, since the writers do not, and reads the results back as raw bytes,
// as decoded records or as the numbers a keyword walk finds. Each test starts with an empty host,
// so it calls write_sample itself before it looks at anything.
class Sample : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir + "/SYSTEM");
    // One folder for each possible last digit of a bulletin number.
    for (int d = 0; d <= 9; ++d) {
      std::filesystem::create_directories(dir + "/MAIL/MAIL" + std::to_string(d));
    }
  }
  std::string read(const std::string& relative) {
    // Binary mode keeps the CR bytes, which the size and line end checks need. A file that cannot
    // be opened reads as an empty string.
    std::ifstream in(dir + "/" + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<DirRecord> directory() {
    std::string bytes = read("SYSTEM/DIRMES.SYS");
    std::vector<DirRecord> out;
    // Starts one record in to skip the header; an incomplete record at the end would be left out.
    for (size_t at = kDirRecordSize; at + kDirRecordSize <= bytes.size(); at += kDirRecordSize) {
      out.push_back(decode_dir_record(
          std::span<const char, kDirRecordSize>(bytes.data() + at, kDirRecordSize)));
    }
    return out;
  }
  std::vector<uint32_t> matches(std::vector<std::string> keywords) {
    std::optional<uint32_t> new_last;
    WalkResult walk =
        walk_directory(dir + "/SYSTEM/DIRMES.SYS", dir + "/MAIL/", 0, keywords, new_last);
    std::vector<uint32_t> numbers;
    for (const DirRecord& r : walk.matches) numbers.push_back(r.number);
    return numbers;
  }

  TempDir temp;
  // Initialized from temp, so it must stay declared after it.
  std::string dir = temp.path();
  std::ostringstream err;
};

TEST_F(Sample, DirectoryFollowsTheHostFormat) {
  ASSERT_TRUE(write_sample(dir, err)) << err.str();
  std::string bytes = read("SYSTEM/DIRMES.SYS");
  ASSERT_EQ(bytes.size() % kDirRecordSize, 0u);
  std::vector<DirRecord> records = directory();
  ASSERT_EQ(records.size(), first_bulletins().size());
  std::set<char> types, statuses;
  for (size_t i = 0; i < records.size(); ++i) {
    const DirRecord& r = records[i];
    if (i > 0) {
      EXPECT_GT(r.number, records[i - 1].number);
    }
    // Each text ends with its NUL inside its room.
    EXPECT_LT(r.from.size(), 7u) << r.number;
    EXPECT_LT(r.to.size(), 20u) << r.number;
    EXPECT_LT(r.subject.size(), 105u) << r.number;
    std::string digits = std::to_string(r.number);
    // The fixed "00" pads a four-digit number to the six digits of the file name, so this holds
    // for numbers from 1000 to 9999.
    std::string text =
        read("MAIL/MAIL" + std::to_string(r.number % 10) + "/M_00" + digits + ".MES");
    EXPECT_EQ(text.size(), r.length) << r.number;
    EXPECT_EQ(text.substr(0, 2), "R:") << r.number;
    std::string lf_only = text;
    std::erase(lf_only, '\r');
    // Converting the text again after dropping each CR must give the same bytes, so a bare "\n" or
    // a stray CR fails here.
    EXPECT_EQ(text, dos_line_ends(lf_only)) << r.number;  // DOS line ends
    types.insert(r.type);
    statuses.insert(r.status);
  }
  EXPECT_GE(types.size(), 3u);
  EXPECT_GE(statuses.size(), 5u);
}

TEST_F(Sample, NewBulletinsAreAddedOnce) {
  ASSERT_TRUE(write_sample(dir, err)) << err.str();
  ASSERT_TRUE(add_new_bulletins(dir, err)) << err.str();
  // The second call must succeed and change nothing: 44 records are expected below, not 48.
  ASSERT_TRUE(add_new_bulletins(dir, err)) << err.str();
  std::vector<DirRecord> records = directory();
  ASSERT_EQ(records.size(), first_bulletins().size() + new_bulletins().size());
  EXPECT_EQ(records.back().number, new_bulletins().back().record.number);
  EXPECT_GT(new_bulletins().front().record.number, first_bulletins().back().record.number);
}

TEST_F(Sample, MissingFoldersAreReported) {
  // MAIL stays in place, so the failure comes from the directory file, whose name the message must
  // contain.
  std::filesystem::remove_all(dir + "/SYSTEM");
  EXPECT_FALSE(write_sample(dir, err));
  EXPECT_NE(err.str().find("DIRMES.SYS"), std::string::npos);
  EXPECT_FALSE(add_new_bulletins(dir, err));
}

TEST_F(Sample, UsersFindTheirBulletins) {
  ASSERT_TRUE(write_sample(dir, err)) << err.str();
  // Bulletin 4110 has "satellite" in its subject but is not expected, as its status is A. 4112 is
  // found by its body alone.
  EXPECT_EQ(matches({"SATELLITE", "ANTENNA"}),
            (std::vector<uint32_t>{4101, 4102, 4112, 4113, 4114, 4126, 4130, 4133, 4140}));
  // Case does not matter: 4116 has "dx" in small letters. The killed 4121 is not expected.
  EXPECT_EQ(matches({"DX", "CONTEST"}),
            (std::vector<uint32_t>{4104, 4108, 4114, 4115, 4116, 4124, 4128, 4136}));
  // 4122 names a place called Weather Hill only on a forwarding line.
  EXPECT_EQ(matches({"WEATHER", "SWAP"}),
            (std::vector<uint32_t>{4105, 4107, 4117, 4120, 4130, 4134, 4137}));
}

}  // namespace
}  // namespace talm::sample
