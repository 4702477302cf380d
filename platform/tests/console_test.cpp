// Tests of the console: the text arrives whole and unchanged through
// standard output, however the system takes it in pieces, and an output that
// cannot take it is reported.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <thread>

#include "platform/console.h"
#include "testsupport/temp_dir.h"

namespace {

#ifndef _WIN32

// Runs write_console(text) with standard output on fd (closed when fd is
// -1) and puts the test's own standard output back afterwards.
bool write_with_output(int fd, const std::string& text) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  if (fd >= 0) {
    ::dup2(fd, STDOUT_FILENO);
  } else {
    ::close(STDOUT_FILENO);
  }
  const bool written = talm::write_console(text);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return written;
}

// Every byte value, line ends and NULs among them, many times over: more
// than a pipe takes in one write.
std::string all_bytes(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text.push_back(static_cast<char>(i * 7 % 256));
  return text;
}

TEST(Console, WritesTheTextToAFileUnchanged) {
  talm::TempDir dir;
  const int fd = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string text = std::string("line\n\nNUL\0inside\n", 17) + all_bytes(300 * 1024);
  EXPECT_TRUE(write_with_output(fd, text));
  EXPECT_TRUE(write_with_output(fd, ""));
  ::close(fd);
  EXPECT_EQ(dir.read_file("out.txt"), text);
}

TEST(Console, WritesAllOfALongTextIntoAPipeThatTakesItInPieces) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<size_t>(got));
    }
  });
  const std::string text = all_bytes(1024 * 1024);
  EXPECT_TRUE(write_with_output(fds[1], text));
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(received, text);
}

TEST(Console, AnOutputThatCannotTakeTheTextIsReported) {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {
    EXPECT_FALSE(write_with_output(full, "SAT added to SCAN list\n"));
    ::close(full);
  }
  EXPECT_FALSE(write_with_output(-1, "SAT added to SCAN list\n"));
  // Nothing to write needs no output at all.
  EXPECT_TRUE(write_with_output(-1, ""));
}

#else

TEST(Console, WritesTheTextToAFileUnchanged) {
  GTEST_SKIP() << "redirects standard output with POSIX descriptors";
}

#endif

}  // namespace
