// run_program: fork, chdir and exec in the child, a pipe for its output.
#include "tools/tests/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace talm_test {

// Forks a child that writes into a pipe, reads that pipe to the end, then collects the exit
// status. A failed pipe or fork returns empty output and -1.
ProgramResult run_program(const std::string& program, const std::string& dir,
                          const std::vector<std::string>& args) {
  ProgramResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;

  std::vector<std::string> strings;
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers reach into strings, which must stay unchanged until execv.
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::alarm(60);  // survives exec: stops a program that hangs
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buffer[4096];
  // Read to the end before waitpid, since a child blocked on a full pipe never exits.
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return result;
  }
  // A child killed by a signal, such as the alarm's, keeps -1; a failed chdir or execv gives 127.
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  return result;
}

}  // namespace talm_test
