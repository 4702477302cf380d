// TALMADM marker: shown, set, and set to the newest bulletin of the sample
// BBS, after which a scan reports nothing old.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "admin/tests/admin_fixture.h"
#include "testsupport/run_program.h"

namespace talm::admin::test {
namespace {

using MarkerTest = AdminTest;

// Shows, sets and shows again through the command line, first on a file that has a marker and then
// on one that has none.
TEST_F(MarkerTest, ShowAndSet) {
  make_file(standard_contents());
  EXPECT_EQ(admin({"marker"}).out, "4140\n");
  AdminRun r = admin({"marker", "--set", "12"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "marker set to 12\n");
  EXPECT_EQ(admin({"marker"}).out, "12\n");
  KeywordContents expected = standard_contents();
  // The number is stored right-aligned in six columns, so 12 becomes four blanks and two digits.
  expected.records[0].items = {"    12"};
  EXPECT_EQ(contents_of(), expected);

  // With no marker record, showing prints none and setting has to add the record. 999999 fills all
  // six columns without padding.
  make_file({{user("G0ABC", {"SAT"})}});
  EXPECT_EQ(admin({"marker"}).out, "none\n");
  EXPECT_EQ(admin({"marker", "--set", "999999"}).status, 0);
  EXPECT_EQ(admin({"marker"}).out, "999999\n");
}

TEST_F(MarkerTest, BadArgumentsAreUsageErrors) {
  make_file(standard_contents());
  const std::string before = read_bytes();
  // Each list must end with status 2, which sets a wrong command line apart from the status 1 of a
  // command that fails. 99999999999 is too large for 32 bits.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"marker", "--set", "12x"},
                                             {"marker", "--set", "-1"},
                                             {"marker", "--set", "99999999999"},
                                             {"marker", "--set"},
                                             {"marker", "--set", "1", "--latest"},
                                             {"marker", "--frob"}}) {
    const AdminRun r = admin(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err, "");
  }
  EXPECT_EQ(read_bytes(), before);
}

// Starts with no file in the folder, then with a file of plain text: both commands fail with
// status 1, and the file stays missing or as it was.
TEST_F(MarkerTest, ShowNeverCreatesAndSetNeverTouchesAForeignFile) {
  AdminRun r = admin({"marker"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(kFile));

  const std::string text = "not a keyword file at all, but long enough to look at";
  write_bytes(text);
  r = admin({"marker", "--set", "5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_bytes(), text);
}

TEST_F(MarkerTest, SetCreatesAMissingOrEmptyKeywordFile) {
  AdminRun r = admin({"marker", "--set", "77"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(contents_of(), KeywordContents{{marker(77)}});
  // 0 bytes is what a creation cut short leaves: the file holds nothing.
  write_bytes("");
  r = admin({"marker", "--set", "78"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(contents_of(), KeywordContents{{marker(78)}});
  // Another file than the keyword file is never created.
  r = admin({"marker", "--set", "1", "OTHER.DAT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists("OTHER.DAT"));
}

std::string mail_import() { return read_file("MAIL/MAIL.IN"); }

// The sample BBS in the current folder, as the demo lays it out.
void make_sample_bbs() {
  std::filesystem::copy_file(std::string(TALM_SAMPLE_DIR) + "/bbs/INIT.SRV", "INIT.SRV");
  std::filesystem::create_directories("SYSTEM");
  for (int d = 0; d < 10; ++d) std::filesystem::create_directories("MAIL/MAIL" + std::to_string(d));
  ASSERT_EQ(run_program(TALM_SAMPLE_EXE, ".", {"."}).status, 0);
}

TEST_F(MarkerTest, LatestOnTheSampleBbsThenAScanReportsNothingOld) {
  make_sample_bbs();
  make_file({{user("Q1ABC", {"SATELLITE", "ANTENNA"}), user("Q2XYZ", {"DX"})}});
  AdminRun r = admin({"marker", "--latest"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "marker set to 4140\n");

  ProgramResult scan = run_program(TALMERON_EXE, ".", {});
  ASSERT_EQ(scan.status, 0) << scan.out;
  // Kept whole because the scan appends to the import file: its length marks where the second
  // report begins.
  const std::string first = mail_import();
  // Each user gets the message that nothing matched, and no table line.
  EXPECT_EQ(first.find("Msg No"), std::string::npos) << first;
  EXPECT_NE(first.find("No bulletins found"), std::string::npos) << first;
  EXPECT_EQ(admin({"marker"}).out, "4140\n");

  ASSERT_EQ(run_program(TALM_SAMPLE_EXE, ".", {".", "--new"}).status, 0);
  scan = run_program(TALMERON_EXE, ".", {});
  ASSERT_EQ(scan.status, 0);
  const std::string second = mail_import().substr(first.size());
  EXPECT_NE(second.find("Msg No"), std::string::npos) << second;
  // Every table line names a bulletin that arrived after the first scan.
  std::istringstream lines(second);
  bool in_table = false;
  int table_lines = 0;
  for (std::string line; std::getline(lines, line);) {
    // getline leaves the carriage return; with it a blank line would not count as empty, and the
    // table would not end there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A row of dashes opens a table and the next blank line closes it.
    if (line.rfind("------", 0) == 0) {
      in_table = true;
    } else if (line.empty()) {
      in_table = false;
    } else if (in_table) {
      ++table_lines;
      // The number stands in the first six columns, and stoul skips leading blanks. 4140 was the
      // newest at the first scan, so 4141 is the lowest allowed.
      EXPECT_GE(std::stoul(line.substr(0, 6)), 4141u) << line;
    }
  }
  // Without this, a report with no table line would pass the loop unchecked.
  EXPECT_GT(table_lines, 0);
}

TEST_F(MarkerTest, LatestNeedsTheHostFiles) {
  make_file(standard_contents());
  const std::string before = read_bytes();
  AdminRun r = admin({"marker", "--latest"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("INIT.SRV"), std::string::npos) << r.err;
  // The temporary stream closes at the end of the statement, so the command reads a complete file.
  // Line five names a folder that does not exist, so DIRMES.SYS cannot be read from it.
  std::ofstream("INIT.SRV") << "Q0BBS\n1\n2\n3\nNOWHERE\\\nMAIL\\\n";
  r = admin({"marker", "--latest"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("DIRMES.SYS"), std::string::npos) << r.err;
  EXPECT_EQ(read_bytes(), before);
}

}  // namespace
}  // namespace talm::admin::test
