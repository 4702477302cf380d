// The scanner's locks, with a scan held inside its walk of the directory: a
// caller's tool gets the keyword file at once and its change survives the
// scan's store of the marker; a second scan waits for the first, and one
// whose wait runs out ends with status 1 and says why.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/env_wrapper.h"
#include "scanner/scan_run.h"
#include "scanner/tests/fixture.h"
#include "testsupport/run_program.h"

namespace talm {
namespace {

using test::Bbs;
using test::bulletin;
using test::ChangeDir;
using test::make_keyword_file;
using Clock = std::chrono::steady_clock;

// Holds the first open of DIRMES.SYS until released (or 30 seconds pass,
// so that a broken test cannot hang).
class HoldAtDirectory : public EnvWrapper {
 public:
  explicit HoldAtDirectory(Env& base) : EnvWrapper(base) {}
  std::unique_ptr<File> open(const std::string& path, Access access, OpenFailure* why) override {
    if (path.find("DIRMES.SYS") != std::string::npos) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!reached_) {
        reached_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
      }
    }
    return EnvWrapper::open(path, access, why);
  }
  bool wait_until_reached() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return reached_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

// Whether the child has ended, without reaping it.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

class ScanLock : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.write_directory({bulletin(10, "ALL", "Q2XYZ", "Radio news")});
    make_keyword_file(bbs.dir, {{"Q1ABC", {"RADIO"}}}, "     5");
  }
  // Starts the in-process scan, held in its walk.
  void start_held_scan() {
    scan = std::thread([this] {
      ScopedEnv scoped(held);
      ChangeDir cd(bbs.dir);
      std::ostringstream console;
      status = run_scanner(console, errors);
    });
    ASSERT_TRUE(held.wait_until_reached());
  }
  void finish_scan() {
    held.release();
    if (scan.joinable()) scan.join();
  }
  void TearDown() override { finish_scan(); }

  Bbs bbs;
  HoldAtDirectory held{system_env()};
  std::thread scan;
  int status = -1;
  std::ostringstream errors;
};

TEST_F(ScanLock, ToolIsNotKeptWaitingByAScan) {
  start_held_scan();
  const Clock::time_point start = Clock::now();
  ProgramResult tool = run_program(TALMPUT_EXE, bbs.dir, {"Q5NEW", "x", "x", "x", "antenna"});
  const auto waited = Clock::now() - start;
  EXPECT_EQ(tool.out, "ANTENNA added to SCAN list\n");
  EXPECT_LT(waited, std::chrono::milliseconds(1500));

  finish_scan();
  EXPECT_EQ(status, 0) << errors.str();
  // The scan read its users before the change: the new user counts from
  // the next run. Its word survives the scan's store of the marker.
  EXPECT_EQ(bbs.mail_import().find("SP Q5NEW"), std::string::npos);
  EXPECT_EQ(test::marker_item(bbs.dir), "    10");
  ChangeDir cd(bbs.dir);
  EXPECT_EQ(stored_keywords("Q5NEW"), (std::vector<std::string>{"ANTENNA"}));
}

TEST_F(ScanLock, SecondScanWaitsForTheFirst) {
  start_held_scan();
  RunningProgram second = start_program(TALMERON_EXE, bbs.dir, {});
  ASSERT_TRUE(second.started());

  // A scan that may wait only a moment gives up with a reason.
  {
    ChangeDir cd(bbs.dir);
    std::ostringstream console, impatient_errors;
    ScanOptions options;
    options.scan_wait = std::chrono::milliseconds(200);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(run_scanner(console, impatient_errors, options), 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(impatient_errors.str(),
              "TALMERON: TALMSCAN.LCK: another scan still runs after the whole wait\n");
  }
  EXPECT_FALSE(has_ended(second.pid()));

  finish_scan();
  EXPECT_EQ(status, 0) << errors.str();
  ProgramResult after = second.wait();
  EXPECT_EQ(after.status, 0) << after.err;
  // Each scan sent its report; the second one's walk began at bulletin 10.
  const std::string mail = bbs.mail_import();
  EXPECT_NE(mail.find("SP Q1ABC"), mail.rfind("SP Q1ABC"));
}

}  // namespace
}  // namespace talm
