// Tests of the lock file: exclusion within and across processes, the bounded
// wait, release on destruction and on a kill, and what the lock file may be.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/env.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using talm::LockFailure;
using talm::system_env;

TEST(EnvLock, ExcludesASecondHolderUntilReleased) {
  talm::TempDir dir;
  LockFailure why = LockFailure::kOther;
  auto first = system_env().lock("TALM.LCK", 0ms, &why);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(why, LockFailure::kNone);
  EXPECT_EQ(system_env().kind("TALM.LCK"), talm::FileKind::kRegular);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(system_env().lock("talm.lck", 60ms, &why), nullptr);  // any letter case
  EXPECT_EQ(why, LockFailure::kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);

  first.reset();
  EXPECT_NE(system_env().lock("TALM.LCK", 0ms, &why), nullptr);
}

TEST(EnvLock, WaitEndsWhenTheHolderLetsGo) {
  talm::TempDir dir;
  auto first = system_env().lock("TALM.LCK", 0ms, nullptr);
  ASSERT_NE(first, nullptr);
  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    first.reset();
  });
  LockFailure why = LockFailure::kOther;
  EXPECT_NE(system_env().lock("TALM.LCK", 10s, &why), nullptr);
  releaser.join();
}

#ifdef _WIN32
// The other program of AKilledHolderReleasesTheLock on Windows, which has no
// fork: this test program again, run with TALM_LOCK_HOLDER set to a folder.
// It takes the lock there, says so with the file HELD, and waits to be
// killed.
TEST(EnvLockHolder, HoldsTheLockUntilKilled) {
  const char* folder = std::getenv("TALM_LOCK_HOLDER");
  if (folder == nullptr) GTEST_SKIP() << "only the holder that AKilledHolderReleasesTheLock starts";
  talm::ChangeDir cd(folder);
  auto held = system_env().lock("TALM.LCK", 0ms, nullptr);
  ASSERT_NE(held, nullptr);
  talm::write_file("HELD", "");
  std::this_thread::sleep_for(50s);
}

TEST(EnvLock, AKilledHolderReleasesTheLock) {
  talm::TempDir dir;
  char self[MAX_PATH];
  const DWORD n = ::GetModuleFileNameA(nullptr, self, sizeof self);
  ASSERT_TRUE(n > 0 && n < sizeof self);
  ASSERT_EQ(::_putenv_s("TALM_LOCK_HOLDER", dir.path().c_str()), 0);
  talm::RunningProgram holder =
      talm::start_program(self, dir.path(), {"--gtest_filter=EnvLockHolder.*"});
  ASSERT_EQ(::_putenv_s("TALM_LOCK_HOLDER", ""), 0);
  ASSERT_TRUE(holder.started());
  for (int waited = 0; waited < 300 && !dir.exists("HELD"); ++waited) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(dir.exists("HELD"));
  EXPECT_EQ(system_env().lock("TALM.LCK", 0ms, nullptr), nullptr);
  holder.kill(9);
  EXPECT_EQ(holder.wait().signal, 9);
  EXPECT_NE(system_env().lock("TALM.LCK", 5s, nullptr), nullptr);
}
#else
TEST(EnvLock, AKilledHolderReleasesTheLock) {
  talm::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = system_env().lock("TALM.LCK", 0ms, nullptr);
    char c = held ? '1' : '0';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  EXPECT_EQ(system_env().lock("TALM.LCK", 0ms, nullptr), nullptr);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_NE(system_env().lock("TALM.LCK", 5s, nullptr), nullptr);
  ::close(ready[0]);
  ::close(ready[1]);
}
#endif

TEST(EnvLock, RefusesAFolderOrFifo) {
  talm::TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory("LOCKDIR"));
#ifdef _WIN32
  // Device names are the Windows counterpart of a FIFO.
  for (const char* path : {"LOCKDIR", "NUL", "COM1.LCK", "SUB\\LPT1"}) {
#else
  ASSERT_EQ(::mkfifo("FIFO.LCK", 0644), 0);
  for (const char* path : {"LOCKDIR", "FIFO.LCK"}) {
#endif
    LockFailure why = LockFailure::kNone;
    EXPECT_EQ(system_env().lock(path, 0ms, &why), nullptr) << path;
    EXPECT_EQ(why, LockFailure::kOther) << path;
  }
}

}  // namespace
