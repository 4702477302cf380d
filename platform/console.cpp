// The console on POSIX and on Windows.
#include "platform/console.h"

#ifdef _WIN32
#include <cstdio>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace talm {

#ifdef _WIN32

bool write_console(std::string_view text) {
  // Through the C run-time's stdout, which is in text mode and turns each
  // "\n" into CR LF on its way out.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

#else

bool write_console(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

#endif

}  // namespace talm
