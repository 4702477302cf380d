// The scan run in process, with faults injected into the platform layer: a
// failed write or close of the mail import file keeps the marker where it
// was, and a failure while storing the marker is ignored.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/fault_env.h"
#include "scanner/report.h"
#include "scanner/scan_run.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::Bbs;
using test::bulletin;
using test::ChangeDir;
using test::make_keyword_file;
using test::marker_item;
using test::write_file;

class ScanRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.write_directory(
        {bulletin(10, "ALL", "Q2XYZ", "Radio news"), bulletin(11, "ALL", "Q2XYZ", "Weather")});
    // The marker exists, so the first write of a run is the mail import.
    make_keyword_file(bbs.dir, {{"Q1ABC", {"RADIO"}}}, "     5");
  }
  int run() {
    ChangeDir cd(bbs.dir);
    return run_scanner(console);
  }
  Bbs bbs;
  std::ostringstream console;
};

TEST_F(ScanRun, RunsInProcess) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.str(), std::string(kBannerLine) + kHostLine);
  EXPECT_NE(bbs.mail_import().find("    10   1000 ALL    Q2XYZ  RADIO NEWS\r\n"),
            std::string::npos);
  EXPECT_EQ(marker_item(bbs.dir), "    11");
}

TEST_F(ScanRun, FailedMailWriteKeepsTheMarker) {
  const std::string before = "earlier message\r\n/EX\r\n\x1a";
  write_file(bbs.path("MAIL/MAIL.IN"), before);
  FaultEnv faults(system_env());
  {
    ScopedEnv scoped(faults);
    faults.fail_write(1);
    EXPECT_EQ(run(), 1);
  }
  EXPECT_EQ(bbs.mail_import(), before);
  EXPECT_EQ(marker_item(bbs.dir), "     5");

  // The next run reports the same bulletins.
  EXPECT_EQ(run(), 0);
  EXPECT_NE(bbs.mail_import().find("RADIO NEWS"), std::string::npos);
  EXPECT_EQ(bbs.mail_import().find('\x1a'), std::string::npos);
  EXPECT_EQ(marker_item(bbs.dir), "    11");
}

TEST_F(ScanRun, FailedMailCloseKeepsTheMarker) {
  FaultEnv faults(system_env());
  faults.fail_close("MAIL.IN");
  {
    ScopedEnv scoped(faults);
    EXPECT_EQ(run(), 1);
  }
  EXPECT_EQ(marker_item(bbs.dir), "     5");
}

TEST_F(ScanRun, FailedMarkerStoreIsIgnored) {
  FaultEnv faults(system_env());
  {
    ScopedEnv scoped(faults);
    faults.fail_write(2);  // the marker's rewrite, after the mail import's write
    EXPECT_EQ(run(), 0);
  }
  EXPECT_NE(bbs.mail_import().find("RADIO NEWS"), std::string::npos);
}

}  // namespace
}  // namespace talm
