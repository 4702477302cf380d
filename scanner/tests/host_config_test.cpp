// INIT.SRV: comments, counted lines, the callsign token, the first words of
// lines 5, 6 and 14, line ends, long lines and a last line without LF.
#include <gtest/gtest.h>

#include <filesystem>

#include "scanner/host_config.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::TempDir;
using test::write_file;

// Counted lines 1 to 14 with the given lines 1, 5, 6 and 14, LF ends.
std::string lines(const std::string& l1, const std::string& l5, const std::string& l6,
                  const std::string& l14) {
  std::string t = l1 + "\n2\n3\n4\n" + l5 + "\n" + l6 + "\n";
  for (int i = 7; i <= 13; ++i) t += std::to_string(i) + "\n";
  return t + l14 + "\n";
}

// The name becomes part of the test name, so it has to be unique and free of blanks. The wanted
// values are given in the order callsign, directory path, mail prefix, import path.
struct ConfigCase {
  const char* name;
  std::string text;
  HostConfig want;
};
// Keeps the test names short.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class HostConfigCases : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(HostConfigCases, ReadsTheFourValues) {
  TempDir dir;
  write_file(dir / "INIT.SRV", GetParam().text);
  HostConfig got;
  ASSERT_TRUE(read_host_config(got, dir / "INIT.SRV"));
  EXPECT_EQ(got.bbs_call, GetParam().want.bbs_call);
  EXPECT_EQ(got.dirmes_path, GetParam().want.dirmes_path);
  EXPECT_EQ(got.mail_prefix, GetParam().want.mail_prefix);
  EXPECT_EQ(got.mail_import_path, GetParam().want.mail_import_path);
}

const std::string kLong(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Init, HostConfigCases,
    ::testing::Values(
        ConfigCase{"Plain",
                   lines("Q9BBS", "SYSTEM\\", "MAIL\\", "MAIL\\MAIL.IN"),
                   {"Q9BBS", "SYSTEM\\DIRMES.SYS", "MAIL\\", "MAIL\\MAIL.IN"}},
        ConfigCase{"CallsignAloneHasNoLineEnd",
                   test::crlf(lines("Q9BBS", "S\\", "M\\", "I")),
                   {"Q9BBS", "S\\DIRMES.SYS", "M\\", "I"}},
        ConfigCase{"CallsignBeforeDots",
                   lines("NODE.AREA.ZONE", "", "", ""),
                   {"NODE", "DIRMES.SYS", "", ""}},
        ConfigCase{"CallsignBeforeHyphen",
                   lines("NODE-3 remark", "", "", ""),
                   {"NODE", "DIRMES.SYS", "", ""}},
        ConfigCase{"LeadingSeparatorsSkipped",
                   lines(" .-NODE rest", "", "", ""),
                   {"NODE", "DIRMES.SYS", "", ""}},
        ConfigCase{"TabIsNoCallsignSeparator",
                   lines("NODE\tx", "", "", ""),
                   {"NODE\tx", "DIRMES.SYS", "", ""}},
        ConfigCase{
            "OnlySeparatorsGiveNoCallsign", lines(" .- ", "", "", ""), {"", "DIRMES.SYS", "", ""}},
        ConfigCase{"FirstWordsOnly",
                   lines("Q9BBS", " \tD:\\SYS\\ x y", "\tE:\\M\\ comment", "  F:\\IN.TXT rest"),
                   {"Q9BBS", "D:\\SYS\\DIRMES.SYS", "E:\\M\\", "F:\\IN.TXT"}},
        ConfigCase{"CommentsAreNotCounted",
                   "#c\nQ9BBS\n#c\n2\n3\n#c\n#c\n4\nSYS\\\n#c\nMAIL\\\n7\n8\n9\n10\n11\n12\n"
                   "#c\n13\n#c\nIMPORT\n",
                   {"Q9BBS", "SYS\\DIRMES.SYS", "MAIL\\", "IMPORT"}},
        ConfigCase{"HashAfterBlankIsCounted",
                   "Q9BBS\n #2\n3\n4\nSYS\\\nM\\\n7\n8\n9\n10\n11\n12\n13\nIMP\n",
                   {"Q9BBS", "SYS\\DIRMES.SYS", "M\\", "IMP"}},
        ConfigCase{"EmptyLinesAreCounted",
                   "Q9BBS\n\n\n\nSYS\\\n\n\n\n\n\n\n\n\nIMP\n",
                   {"Q9BBS", "SYS\\DIRMES.SYS", "", "IMP"}},
        ConfigCase{"LastLineWithoutLineEndIsUsed",
                   lines("Q9BBS", "S\\", "M\\", "LAST")
                       .substr(0, lines("Q9BBS", "S\\", "M\\", "LAST").size() - 1),
                   {"Q9BBS", "S\\DIRMES.SYS", "M\\", "LAST"}},
        ConfigCase{"FewerThanFourteenLines",
                   "Q9BBS\n2\n3\n4\nSYS\\\n",
                   {"Q9BBS", "SYS\\DIRMES.SYS", "", ""}},
        ConfigCase{"LineAfterFourteenIgnored",
                   lines("Q9BBS", "S\\", "M\\", "I") + "OTHER\n",
                   {"Q9BBS", "S\\DIRMES.SYS", "M\\", "I"}},
        // A long line is one line: it does not shift the count, and a '#'
        // deep inside it makes no comment.
        ConfigCase{"LongLineCountsOnce",
                   "Q9BBS\n" + kLong + "#x\n3\n4\nSYS\\\nM\\\n7\n8\n9\n10\n11\n12\n13\nIMP\n",
                   {"Q9BBS", "SYS\\DIRMES.SYS", "M\\", "IMP"}},
        ConfigCase{"LongValuesKeptWhole",
                   lines(std::string(100, 'C'), std::string(120, 'D') + "\\",
                         std::string(90, 'M') + "\\", std::string(200, 'I')),
                   {std::string(100, 'C'), std::string(120, 'D') + "\\DIRMES.SYS",
                    std::string(90, 'M') + "\\", std::string(200, 'I')}},
        ConfigCase{"CtrlZEndsTheFile",
                   "Q9BBS\n2\n3\n4\nSYS\\\n\x1aM\\\n7\n8\n9\n10\n11\n12\n13\nIMP\n",
                   {"Q9BBS", "SYS\\DIRMES.SYS", "", ""}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The result is cleared even when the file cannot be opened, so a caller that reuses it does not
// keep an old callsign.
TEST(HostConfig, MissingFileIsReported) {
  TempDir dir;
  HostConfig got;
  got.bbs_call = "stale";
  EXPECT_FALSE(read_host_config(got, dir / "INIT.SRV"));
  EXPECT_EQ(got.bbs_call, "");
}

// Lines are read in pieces of 4 KiB: values that straddle piece borders
// and lines many pieces long give what whole lines give.
TEST(HostConfig, ValuesAcrossPieceBorders) {
  TempDir dir;
  // The lead is the number of separators put in front of the values: none, just under one piece,
  // exactly one piece, and several pieces. It is also the length of the import path, so lead 0
  // covers an empty one.
  for (size_t lead : {size_t{0}, size_t{4090}, size_t{4096}, size_t{20000}}) {
    // More than 9000 characters cross at least two borders of 4096 wherever the word starts. The
    // remainder varies the length a little: lead 4090 gives 9002 letters and the backslash.
    const std::string word = std::string(lead % 7 + 9000, 'P') + "\\";
    const std::string text = lines(std::string(lead, '.') + "Q9BBS-3 " + std::string(9000, 'x'),
                                   std::string(lead, ' ') + word + " rest",
                                   std::string(lead, '\t') + "M\\", std::string(lead, 'I'));
    write_file(dir / "INIT.SRV", "#" + std::string(10000, '#') + "\n" + text);
    HostConfig got;
    ASSERT_TRUE(read_host_config(got, dir / "INIT.SRV")) << lead;
    EXPECT_EQ(got.bbs_call, "Q9BBS") << lead;
    EXPECT_EQ(got.dirmes_path, word + "DIRMES.SYS") << lead;
    EXPECT_EQ(got.mail_prefix, "M\\") << lead;
    EXPECT_EQ(got.mail_import_path, std::string(lead, 'I')) << lead;
  }
}

// A damaged INIT.SRV gets a clear refusal: a value too long for any path,
// a path with a NUL byte in it (which would name another file), a folder.
TEST(HostConfig, DamagedFilesAreRefused) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::string problem;
  };
  const std::string huge(kMaxHostValue + 5000, 'D');
  // The texts with a NUL are built with explicit lengths, 13 and 3, because a string made from the
  // literal alone would end at that byte and the case would test a shorter, valid path.
  for (const Case& c : {
           Case{"HugeValue", lines("Q9BBS", huge, "M\\", "I"), "line 5 holds a value longer than"},
           Case{"NulInImportPath", lines("Q9BBS", "S\\", "M\\", std::string("MAIL/MA\0IL.IN", 13)),
                "a path holds a NUL byte"},
           Case{"NulInPrefix", lines("Q9BBS", "S\\", std::string("M\0\\", 3), "I"),
                "a path holds a NUL byte"},
       }) {
    write_file(dir / "INIT.SRV", c.text);
    HostConfig got;
    // Declared inside the loop, so a message from the case before cannot satisfy the check.
    std::string problem;
    EXPECT_FALSE(read_host_config(got, dir / "INIT.SRV", &problem)) << c.name;
    // Only the beginning is compared, which leaves the rest of the message, such as the limit
    // after "longer than", free to change.
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << c.name;
  }
  // A huge line that gives no value costs nothing.
  write_file(dir / "INIT.SRV", "Q9BBS\n" + huge + "\n3\n4\nS\\\nM\\\n7\n8\n9\n10\n11\n12\n13\nI\n");
  HostConfig got;
  EXPECT_TRUE(read_host_config(got, dir / "INIT.SRV"));
  EXPECT_EQ(got.mail_import_path, "I");
  // A NUL in the callsign is no path.
  write_file(dir / "INIT.SRV", lines(std::string("Q9\0BBS", 6), "S\\", "M\\", "I"));
  // The same byte that is refused in a path is accepted here, since the callsign does not name a
  // file.
  EXPECT_TRUE(read_host_config(got, dir / "INIT.SRV"));
  // The file has to go first, because a folder of the same name cannot be created beside it.
  std::filesystem::remove(dir / "INIT.SRV");
  std::filesystem::create_directory(dir / "INIT.SRV");
  std::string problem;
  EXPECT_FALSE(read_host_config(got, dir / "INIT.SRV", &problem));
  EXPECT_EQ(problem, "is not a regular file");
}

// The file on disk has a lower-case name and is asked for in capitals. Where file names are
// case-sensitive, a plain open of the given path would miss it, so the reader has to find the
// stored spelling itself.
TEST(HostConfig, FoundInAnyLetterCase) {
  TempDir dir;
  write_file(dir / "init.srv", lines("Q9BBS", "S\\", "M\\", "I"));
  HostConfig got;
  ASSERT_TRUE(read_host_config(got, dir / "INIT.SRV"));
  EXPECT_EQ(got.bbs_call, "Q9BBS");
}

}  // namespace
}  // namespace talm
