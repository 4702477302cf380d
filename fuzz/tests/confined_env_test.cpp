// The confinement of the scanner harness: every path that could lead out of
// the folder is refused, every other one is taken from inside it, and a
// file outside the folder is never opened, created or removed through it.
#include "fuzz/confined_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/sandbox.h"
#include "fuzz/scratch_folder.h"

namespace talm::fuzz {
namespace {

TEST(ConfinePath, RefusesEveryPathThatCouldLeaveTheFolder) {
  // Both slashes count as separators, and a ".." component is refused even where the path would
  // not climb above the folder: "a/.." and "a/b/../.." only lead back to /root itself. A drive or
  // device colon is enough too, as in "C:x" and "NUL:".
  const char* const refused[] = {"",         "/etc/passwd",   "\\etc\\passwd", "..",
                                 "../x",     "..\\x",         "a/../../x",     "a\\..\\..\\x",
                                 "a/..",     "C:\\x",         "C:x",           "NUL:",
                                 "//server", "\\\\server\\x", "a/b/../..",     "MAIL\\..\\.."};
  for (const char* path : refused) {
    EXPECT_EQ(confine_path("/root", path), std::nullopt) << path;
  }
  // The length 13 carries the NUL into the string; without it the text would end after "MAIL/MA",
  // a path with nothing to refuse.
  EXPECT_EQ(confine_path("/root", std::string("MAIL/MA\0IL.IN", 13)), std::nullopt);
}

TEST(ConfinePath, TakesOtherPathsFromInsideTheFolder) {
  // Backslashes become slashes but nothing is normalised, so "./" and a trailing slash survive.
  // Dots matter only when ".." is a whole component: "a..b" and "..." pass.
  const std::pair<const char*, const char*> cases[] = {
      {"INIT.SRV", "/root/INIT.SRV"},
      {"SYSTEM\\DIRMES.SYS", "/root/SYSTEM/DIRMES.SYS"},
      {"MAIL\\MAIL2\\M_000042.MES", "/root/MAIL/MAIL2/M_000042.MES"},
      {"./TALMERON.fil", "/root/./TALMERON.fil"},
      {"a..b/...", "/root/a..b/..."},
      {"MAIL/", "/root/MAIL/"},
  };
  for (const auto& [path, inside] : cases) {
    EXPECT_EQ(confine_path("/root", path), std::optional<std::string>(inside)) << path;
  }
}

TEST(ConfinedEnv, NeverReachesAFileOutsideTheFolder) {
  ScratchFolder outer;
  ASSERT_TRUE(outer.write("SECRET", "keep"));
  ASSERT_TRUE(outer.write("box/INSIDE", "here"));
  // The root is one level below SECRET, so "../SECRET" names a file that really exists, and a
  // failure to open it cannot come from its absence.
  ConfinedEnv confined(system_env(), outer.path() + "/box");
  const std::string absolute = outer.path() + "/SECRET";

  OpenFailure why = OpenFailure::kNone;
  EXPECT_EQ(confined.open(absolute, Access::kRead, &why), nullptr);
  EXPECT_EQ(why, OpenFailure::kAccessDenied);
  EXPECT_EQ(confined.open("../SECRET", Access::kReadWrite, &why), nullptr);
  EXPECT_EQ(confined.open_or_create("..\\SECRET", &why), nullptr);
  EXPECT_EQ(confined.create("../NEW", &why), nullptr);
  EXPECT_FALSE(confined.remove("../SECRET"));
  // Only the target leaves the folder. INSIDE must survive the refused move, as it is opened
  // further down.
  EXPECT_FALSE(confined.replace("INSIDE", "../SECRET"));
  EXPECT_EQ(confined.kind("../SECRET"), FileKind::kMissing);
  LockFailure lock_why = LockFailure::kNone;
  EXPECT_EQ(confined.lock("../LOCK", std::chrono::milliseconds(0), &lock_why), nullptr);
  EXPECT_EQ(outer.read("SECRET"), "keep");
  EXPECT_FALSE(std::filesystem::exists(outer.path() + "/NEW"));
  EXPECT_FALSE(std::filesystem::exists(outer.path() + "/LOCK"));
  // One for each call above, from the absolute open to the lock; replace counts once although it
  // takes two paths. A call added above changes this figure.
  EXPECT_EQ(confined.refused(), 8);

  std::unique_ptr<File> inside = confined.open("INSIDE", Access::kRead, &why);
  ASSERT_NE(inside, nullptr);
  char bytes[4] = {};
  EXPECT_EQ(inside->read_at(0, bytes), 4);
  EXPECT_EQ(std::string(bytes, 4), "here");
}

TEST(Sandbox, EmptiesTheFolderAndLaysOutTheImage) {
  {
    // The inner scope ends the first sandbox before the second is built, so LEFT/OVER could only
    // be seen below if it outlived that change.
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.folder().write("LEFT/OVER", "x"));
  }
  Sandbox sandbox;
  EXPECT_EQ(sandbox.folder().read("LEFT/OVER"), "");
  // A flags byte of 1, the image length 3 with its low byte first, the three image bytes, then a 9
  // that must still be unread afterwards.
  const uint8_t input[] = {1, 3, 0, 'a', 'b', 'c', 9};
  InputReader in(input, sizeof input);
  sandbox.lay_out_image(in, "IMAGE");
  EXPECT_EQ(sandbox.folder().read("IMAGE"), "abc");
  EXPECT_EQ(in.u8(), 9);
  // The installed Env takes relative paths from the folder.
  OpenFailure why = OpenFailure::kNone;
  EXPECT_NE(env().open("IMAGE", Access::kRead, &why), nullptr);
}

TEST(ScratchFolder, WriteSkipsPathsThatLeaveTheFolderOrClash) {
  ScratchFolder folder;
  EXPECT_FALSE(folder.write("../ESCAPE", "x"));
  EXPECT_FALSE(folder.write("/tmp/ESCAPE", "x"));
  // This makes A a folder and A/B a file, which the two clashing writes below depend on. The last
  // read shows that neither changed B.
  EXPECT_TRUE(folder.write("A\\B", "x"));
  EXPECT_FALSE(folder.write("A", "file over a folder"));
  EXPECT_FALSE(folder.write("A/B/C", "folder under a file"));
  EXPECT_EQ(folder.read("A/B"), "x");
}

}  // namespace
}  // namespace talm::fuzz
