// The scanner in bounded memory: INIT.SRV and message files with lines far
// longer than the memory the program may use give the same run as short
// lines would. The program runs with its address space capped, which the
// sanitizers' own reservations do not allow, so their builds skip this.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::Bbs;
using test::bulletin;
using test::make_keyword_file;

// Runs TALMERON in dir with at most limit bytes of address space; its
// standard output and error go nowhere. Returns the exit status, or -1.
[[maybe_unused]] int run_capped(const std::string& dir, rlim_t limit) {
  pid_t pid = ::fork();
  if (pid == 0) {
    rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_AS, &cap) != 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) {
      ::_exit(126);
    }
    ::execl(TALMERON_EXE, TALMERON_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(BoundedMemory, HugeLinesFitInASmallAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the cap";
#else
  constexpr size_t kHuge = 32u << 20;  // each huge line is bigger than the cap
  constexpr rlim_t kCap = 24u << 20;
  Bbs bbs;
  // INIT.SRV: a huge comment line and a huge line that gives no value.
  std::string init = "#" + std::string(kHuge, 'c') + "\r\n" + "Q9BBS\r\n" +
                     std::string(kHuge, 'x') + "\r\n3\r\n4\r\nSYSTEM\\\r\nMAIL\\\r\n";
  for (int i = 7; i <= 13; ++i) init += std::to_string(i) + "\r\n";
  bbs.write_init(init + "MAIL\\MAIL.IN\r\n");
  bbs.write_directory({bulletin(41, "ALL", "Q2XYZ", "one"), bulletin(42, "ALL", "Q2XYZ", "two")});
  // Message 41 holds the keyword at the end of a huge line, 42 nowhere.
  bbs.write_message(41, "first\r\n" + std::string(kHuge, 'y') + "antenna\r\n");
  bbs.write_message(42, std::string(kHuge, 'z') + "\r\n");
  make_keyword_file(bbs.dir, {{"Q1ABC", {"ANTENNA"}}}, "     5");

  ASSERT_EQ(run_capped(bbs.dir, kCap), 0);
  const std::string mail = bbs.mail_import();
  EXPECT_NE(mail.find("    41   1000 ALL    Q2XYZ  ONE\r\n"), std::string::npos) << mail;
  EXPECT_EQ(mail.find("    42 "), std::string::npos) << mail;
  EXPECT_EQ(test::marker_item(bbs.dir), "    42");
#endif
}

}  // namespace
}  // namespace talm
