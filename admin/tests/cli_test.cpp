// TALMADM's command line: help and version, usage errors with status 2
// that touch nothing, and the real program's streams and statuses.
#include <filesystem>

#include "admin/tests/admin_fixture.h"
#include "testsupport/run_program.h"

namespace talm::admin::test {
namespace {

using CliTest = AdminTest;

// The first tests call the command line in this process, which suffices for statuses, texts and
// what is left on disk. The later ones start the built program, so that main, the real streams and
// the change of folder are covered as well. Throughout, 0 means done, 1 a failure while running
// and 2 a command line that cannot be understood.
TEST_F(CliTest, EverySubcommandHasHelp) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"check", "--help"},
                                             {"dump", "--help"},
                                             {"marker", "--help"},
                                             {"compact", "--help"},
                                             {"repair", "--help"},
                                             {"user", "delete", "--help"},
                                             {"keyword", "delete", "--help"}}) {
    const AdminRun r = admin(args);
    EXPECT_EQ(r.status, 0) << args.front();
    EXPECT_NE(r.out.find("Usage: TALMADM"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Exit status: 0"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // No keyword file was made for this test, so help must work without one and must not create one
  // or leave a lock file behind.
  EXPECT_FALSE(std::filesystem::exists(kFile));
  EXPECT_FALSE(std::filesystem::exists("TALMERON.LCK"));
}

TEST_F(CliTest, UsageErrorsExitTwoAndTouchNothing) {
  // With a sound file in place, the arguments alone can be the reason for status 2, and any change
  // made before they are rejected would show in the bytes.
  make_file(standard_contents());
  const std::string before = read_bytes();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"frob"},
                                             {"check", "--frob"},
                                             {"check", "A", "B"},
                                             {"dump", "-x"},
                                             {"user", "delete"},
                                             {"user", "delete", "A", "B"},
                                             {"keyword", "delete", "A"},
                                             {"user", "--file"},
                                             {"compact", "--backup"},
                                             {"repair", "--replace", "A", "B"}}) {
    const AdminRun r = admin(args);
    // The first case has no arguments at all, and front() on an empty vector is undefined.
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args.front());
    EXPECT_NE(r.err.find("Usage: TALMADM"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(read_bytes(), before);
  EXPECT_FALSE(std::filesystem::exists("TALMERON.LCK"));
}

TEST_F(CliTest, TheProgramAnswersOnItsStreams) {
  make_file(standard_contents());
  ProgramResult r = run_program(TALMADM_EXE, ".", {"--version"});
  EXPECT_EQ(r.status, 0);
  // rfind from position 0 can match only at the start, so this tests a prefix and leaves the
  // version itself open.
  EXPECT_EQ(r.out.rfind("TALMADM ", 0), 0u) << r.out;
  r = run_program(TALMADM_EXE, ".", {"dump"});
  EXPECT_EQ(r.status, 0);
  // The marker's record comes first in key order, and keywords keep the order of their chain, not
  // the alphabet's.
  EXPECT_EQ(r.out.rfind("marker 4140\nuser G0ABC SAT ORBIT APRS\n", 0), 0u) << r.out;
  r = run_program(TALMADM_EXE, ".", {"frob"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, DirectoryOptionWorksInTheBbsFolder) {
  std::filesystem::create_directory("bbs");
  make_file(standard_contents(), "bbs/TALMERON.fil");
  ProgramResult r = run_program(TALMADM_EXE, ".", {"-C", "bbs", "marker"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "4140\n");
  r = run_program(TALMADM_EXE, ".", {"--directory", "bbs", "marker", "--set", "5"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The marker is records[0], and its number is padded with blanks to 6 characters, so 5 is stored
  // with five before it.
  EXPECT_EQ(contents_of("bbs/TALMERON.fil").records[0].items[0], "     5");
  // The starting folder must stay without a keyword file, or the option would have been applied
  // too late.
  EXPECT_FALSE(std::filesystem::exists(kFile));

  r = run_program(TALMADM_EXE, ".", {"-C", "nowhere", "check"});
  // A folder that cannot be entered is a failure while running, whereas the option without its
  // value below is a usage error.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "TALMADM: nowhere: cannot be entered\n");
  r = run_program(TALMADM_EXE, ".", {"-C"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace talm::admin::test
