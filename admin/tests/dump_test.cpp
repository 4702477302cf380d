// TALMADM dump: text and JSON lines in key order, every byte escaped, and
// only reading.
#include <filesystem>

#include "admin/tests/admin_fixture.h"

namespace talm::admin::test {
namespace {

using DumpTest = AdminTest;

TEST_F(DumpTest, TextAndJsonInKeyOrder) {
  // Written out of key order, read back in key order; 0ABC orders before
  // the marker and is still a user.
  make_file(
      {{user("0ABC", {"X"}), marker(4140), user("W1AW", {}), user("G0ABC", {"SAT", "ORBIT"})}});
  const std::string before = read_bytes();
  AdminRun r = admin({"dump"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "marker 4140\n"
            "user 0ABC X\n"
            "user G0ABC SAT ORBIT\n"
            "user W1AW\n");
  r = admin({"dump", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"marker\":4140}\n"
            "{\"user\":\"0ABC\",\"keywords\":[\"X\"]}\n"
            "{\"user\":\"G0ABC\",\"keywords\":[\"SAT\",\"ORBIT\"]}\n"
            "{\"user\":\"W1AW\",\"keywords\":[]}\n");
  EXPECT_EQ(read_bytes(), before);
}

TEST_F(DumpTest, EveryOddByteIsEscaped) {
  make_file(
      {{user("G\x01"
             "B",
             {"A\"B\\C", std::string("\x7F\xC4\n\0Z", 5), "A B"})}});
  AdminRun r = admin({"dump"});
  EXPECT_EQ(r.out,
            "marker none\n"
            "user G\\x01B A\"B\\x5CC \\x7F\\xC4\\x0A\\x00Z A\\x20B\n");
  r = admin({"dump", "--json"});
  EXPECT_EQ(
      r.out,
      "{\"marker\":null}\n"
      "{\"user\":\"G\\u0001B\",\"keywords\":[\"A\\\"B\\\\C\",\"\\u007F\\u00C4\\u000A\\u0000Z\","
      "\"A B\"]}\n");
}

TEST_F(DumpTest, MissingFileIsNotCreated) {
  const AdminRun r = admin({"dump"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(kFile));
}

}  // namespace
}  // namespace talm::admin::test
