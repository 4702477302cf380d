// TALMERON's command line: every option, their long forms and values, and
// the usage errors.
#include <gtest/gtest.h>

#include "scanner/command_line.h"

namespace talm {
namespace {

using Action = ScanCommand::Action;

TEST(ScanCommandLine, NoArgumentsIsThePlainScan) {
  const ScanCommand c = parse_scan_command({});
  EXPECT_EQ(c.action, Action::kScan);
  EXPECT_EQ(c.directory, "");
  EXPECT_FALSE(c.dry_run || c.quiet || c.verbose || c.skip_empty);
  // An unset limit differs from a limit of 0, which the next test expects as a stored value.
  EXPECT_FALSE(c.max_lines.has_value());
}

TEST(ScanCommandLine, EveryOption) {
  const ScanCommand c = parse_scan_command(
      {"-C", "/srv/bbs", "--dry-run", "-q", "-v", "--skip-empty", "--max-lines", "25"});
  EXPECT_EQ(c.action, Action::kScan);
  EXPECT_EQ(c.directory, "/srv/bbs");
  EXPECT_TRUE(c.dry_run && c.quiet && c.verbose && c.skip_empty);
  EXPECT_EQ(c.max_lines, 25u);

  const ScanCommand l =
      parse_scan_command({"--directory=BBS", "--quiet", "--verbose", "--max-lines=0"});
  EXPECT_EQ(l.directory, "BBS");
  EXPECT_TRUE(l.quiet && l.verbose);
  EXPECT_EQ(l.max_lines, 0u);
  // The folder given last holds, whichever spelling is used: A by the long form, then B by the
  // short one, gives B.
  EXPECT_EQ(parse_scan_command({"--directory", "A", "-C", "B"}).directory, "B");
}

// Position does not matter: -h wins after -q, and --version wins before --dry-run.
TEST(ScanCommandLine, HelpAndVersionWinOverTheRest) {
  EXPECT_EQ(parse_scan_command({"--help"}).action, Action::kHelp);
  EXPECT_EQ(parse_scan_command({"-q", "-h"}).action, Action::kHelp);
  EXPECT_EQ(parse_scan_command({"--version", "--dry-run"}).action, Action::kVersion);
  // A backward search from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(scan_version_text().rfind("TALMERON ", 0), 0u);
  EXPECT_NE(scan_help_text().find(scan_usage_text()), std::string::npos);
}

// Short options cannot be joined (-qv), switches take no value (--dry-run=yes), an empty folder is
// refused, and a limit must be a non-negative number that fits: the row of nines exceeds even 64
// bits.
TEST(ScanCommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"x"},
      {"--frob"},
      {"-qv"},
      {"-C"},
      {"--directory"},
      {"-C", ""},
      {"--max-lines"},
      {"--max-lines", "-1"},
      {"--max-lines", "ten"},
      {"--max-lines", "99999999999999999999999"},
      {"--dry-run=yes"},
      {"--help=1"},
      {"-v", "extra"},
  };
  for (const auto& args : cases) {
    const ScanCommand c = parse_scan_command(args);
    // The first argument names a failing case, so an added case needs at least one argument.
    EXPECT_EQ(c.action, Action::kUsageError) << args.front();
    EXPECT_NE(c.error, "");
  }
}

}  // namespace
}  // namespace talm
