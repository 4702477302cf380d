// The mail import file: where appended text begins (the Ctrl-Z rule), CR LF
// line ends, and a failed write that leaves the file as it was.
#include <gtest/gtest.h>

#include "platform/fault_env.h"
#include "scanner/mail_import.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Kept as a separate string so that a mark can stand before any letter: written inside one
// literal, the c of "ab\x1ac" would be read as a third hex digit.
const std::string Z(1, '\x1a');

struct OffsetCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // or underscores.
  const char* name;
  std::string bytes;
  // The zero-based offset at which appended text is to begin; equal to the file's size when no
  // mark ends the file.
  long long want;
};
// Keeps the test names short.
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class AppendOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(AppendOffset, StartsAtTrailingCtrlZWithinTheLast128Bytes) {
  TempDir dir;
  write_file(dir / "MAIL.IN", GetParam().bytes);
  auto file = open_mail_import(dir / "MAIL.IN");
  ASSERT_TRUE(file);
  EXPECT_EQ(append_offset(*file), GetParam().want);
}

// Only an unbroken run at the very end counts, so "ab", a mark and "c" give 4, the full size. The
// look back stops at 128 bytes: 2 + 200 bytes give 202 - 128 = 74, leaving 72 marks in place,
// while 2 + 128 bytes give 2.
INSTANTIATE_TEST_SUITE_P(
    CtrlZ, AppendOffset,
    ::testing::Values(OffsetCase{"Empty", "", 0}, OffsetCase{"NoMark", "abc\r\n", 5},
                      OffsetCase{"OneMark", "abc\r\n" + Z, 5},
                      OffsetCase{"ThreeMarks", "abc" + Z + Z + Z, 3},
                      OffsetCase{"OnlyMarks", Z + Z, 0},
                      OffsetCase{"MarkNotAtTheEnd", "ab" + Z + "c", 4},
                      OffsetCase{"LongRunOnlyLast128", "ab" + std::string(200, '\x1a'), 74},
                      OffsetCase{"RunOfExactly128", "ab" + std::string(128, '\x1a'), 2}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(AppendMail, CreatesTheFileAndWritesCrLf) {
  TempDir dir;
  auto file = open_mail_import(dir / "MAIL.IN");
  ASSERT_TRUE(file);
  ASSERT_TRUE(append_mail(*file, "SP A < B\nx\n"));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(read_file(dir / "MAIL.IN"), "SP A < B\r\nx\r\n");
}

TEST(AppendMail, ReplacesTheEndMarks) {
  TempDir dir;
  struct Case {
    std::string before;
    std::string after;
  };
  // The 50 marks show that the file is also cut: it shrinks from 55 bytes to 10, and marks left
  // behind the shorter new text would fail the comparison.
  for (const Case& c : {Case{"old\r\n" + Z, "old\r\nnew\r\n"},
                        Case{"old\r\n" + std::string(50, '\x1a'), "old\r\nnew\r\n"},
                        Case{"old\r\n", "old\r\nnew\r\n"}}) {
    write_file(dir / "MAIL.IN", c.before);
    auto file = open_mail_import(dir / "MAIL.IN");
    ASSERT_TRUE(file);
    ASSERT_TRUE(append_mail(*file, "new\n"));
    ASSERT_TRUE(file->close());
    EXPECT_EQ(read_file(dir / "MAIL.IN"), c.after);
  }
}

// An empty text must not strip the end mark either.
TEST(AppendMail, NothingToAppendLeavesTheFile) {
  TempDir dir;
  write_file(dir / "MAIL.IN", "old\r\n" + Z);
  auto file = open_mail_import(dir / "MAIL.IN");
  ASSERT_TRUE(file);
  ASSERT_TRUE(append_mail(*file, ""));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(read_file(dir / "MAIL.IN"), "old\r\n" + Z);
}

TEST(AppendMail, FailedWriteLeavesTheFileAsItWas) {
  TempDir dir;
  for (const std::string& before :
       {std::string("old\r\n") + Z + Z, std::string("old\r\n"), std::string()}) {
    write_file(dir / "MAIL.IN", before);
    // Set up after the starting file is written and before the import file is opened, so the fault
    // can only hit the append.
    FaultEnv faults(system_env());
    ScopedEnv scoped(faults);
    auto file = open_mail_import(dir / "MAIL.IN");
    ASSERT_TRUE(file);
    faults.fail_write(1);
    EXPECT_FALSE(append_mail(*file, std::string(5000, 'x') + "\n"));
    file->close();
    EXPECT_EQ(read_file(dir / "MAIL.IN"), before);
  }
}

// Opening creates a missing file, but not a missing folder.
TEST(OpenMailImport, EmptyPathOrMissingFolderFails) {
  TempDir dir;
  EXPECT_FALSE(open_mail_import(""));
  EXPECT_FALSE(open_mail_import(dir / "NOFOLDER/MAIL.IN"));
}

}  // namespace
}  // namespace talm
