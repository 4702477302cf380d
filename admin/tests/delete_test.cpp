// TALMADM user delete and keyword delete: the caller's record or keyword
// goes as with the caller's own tool; a missing user or keyword changes
// nothing and creates nothing.
#include <filesystem>

#include "admin/tests/admin_fixture.h"

namespace talm::admin::test {
namespace {

using DeleteTest = AdminTest;

TEST_F(DeleteTest, UserDeleteRemovesTheRecordAndItsKeywords) {
  make_file(standard_contents());
  const AdminRun r = admin({"user", "delete", "g0abc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "user g0abc deleted with 3 keywords\n");
  KeywordContents expected = standard_contents();
  expected.records.erase(expected.records.begin() + 1);
  EXPECT_EQ(contents_of(), expected);
  EXPECT_EQ(admin({"check"}).status, 0);
}

TEST_F(DeleteTest, KeywordDeleteMatchesAsTheToolDoes) {
  make_file({{user("G0ABC", {"SATNET", "SAT", "A", "ORBIT"})}});
  // The word SATNETS is matched by the first item that it begins with.
  AdminRun r = admin({"keyword", "delete", "G0ABC", "satnets,a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "SATNETS deleted from SCAN list\nA deleted from SCAN list\n");
  EXPECT_EQ(contents_of(), KeywordContents{{user("G0ABC", {"SAT", "ORBIT"})}});
}

TEST_F(DeleteTest, NothingToDeleteChangesNothing) {
  make_file(standard_contents());
  const std::string before = read_bytes();
  AdminRun r = admin({"keyword", "delete", "G0ABC", "WX"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no keyword that matches WX"), std::string::npos) << r.err;
  r = admin({"user", "delete", "K9ZZZ"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("there is no user K9ZZZ"), std::string::npos) << r.err;
  r = admin({"keyword", "delete", "K9ZZZ", "SAT"});
  EXPECT_EQ(r.status, 1);
  // The marker is no user: deleting it would make the next scan report
  // every bulletin again.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"user", "delete", "111111"}, {"keyword", "delete", "111111", "4140"}}) {
    r = admin(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is the last-scanned marker"), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_bytes(), before);

  std::filesystem::remove(kFile);
  EXPECT_EQ(admin({"user", "delete", "G0ABC"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(kFile));
}

TEST_F(DeleteTest, OtherFileByOption) {
  make_file(standard_contents(), "OTHER.DAT");
  EXPECT_EQ(admin({"user", "delete", "--file", "OTHER.DAT", "W1AW"}).status, 0);
  EXPECT_EQ(contents_of("OTHER.DAT").records.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(kFile));
}

}  // namespace
}  // namespace talm::admin::test
