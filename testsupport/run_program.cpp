// run_program on POSIX: fork, chdir and exec in the child, one pipe for each
// of its output streams, both read together so neither can fill up and
// stall it.
#include "testsupport/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace talm {

namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is there from fd into text; closes fd at its end.
void drain(int& fd, std::string& text) {
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  // Nothing was read, but the stream is still open; wait() polls it again.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) return close_fd(fd);
  text.append(buffer, static_cast<size_t>(n));
}

}  // namespace

RunningProgram::RunningProgram(RunningProgram&& other) noexcept { *this = std::move(other); }

// Swapping hands this object's former process and pipes to other, whose destructor then deals with
// them.
RunningProgram& RunningProgram::operator=(RunningProgram&& other) noexcept {
  std::swap(pid_, other.pid_);
  std::swap(out_, other.out_);
  std::swap(err_, other.err_);
  return *this;
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, so that no zombie is left.
    wait();
  }
  close_fd(out_);
  close_fd(err_);
}

void RunningProgram::kill(int signal) {
  // The guard matters because kill() with 0 signals the caller's whole process group and with -1
  // every process it may signal.
  if (pid_ > 0) ::kill(pid_, signal);
}

ProgramResult RunningProgram::wait() {
  ProgramResult result;
  if (pid_ <= 0) return result;
  while (out_ >= 0 || err_ >= 0) {
    // A stream that has ended has descriptor -1, which poll ignores, so the loop can go on with
    // the other one alone.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Tests for any event, not just POLLIN: a closed pipe may report only POLLHUP, and drain must
    // then read the end of file and close it.
    if (out_ >= 0 && fds[0].revents != 0) drain(out_, result.out);
    if (err_ >= 0 && fds[1].revents != 0) drain(err_, result.err);
  }
  close_fd(out_);
  close_fd(err_);
  int wstatus = 0;
  while (::waitpid(pid_, &wstatus, 0) < 0) {
    if (errno != EINTR) break;
  }
  // Once reaped, the process number may be reused, so it is forgotten here; a later kill() does
  // nothing and a second wait() returns an empty result.
  pid_ = -1;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

RunningProgram start_program(const std::string& program, const std::string& dir,
                             const std::vector<std::string>& args) {
  RunningProgram running;
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return running;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return running;
  }

  std::vector<std::string> strings;
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only after the last string is added, since growth of the vector could move
  // them.
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // The copies made by dup2 do not inherit O_CLOEXEC, so stdout and stderr stay open across
    // exec.
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    // A failed chdir or exec shows up as exit status 127. _exit skips the exit handlers and stdio
    // buffers copied from the parent. A relative program path is resolved from dir, as the folder
    // changes first.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::alarm(60);  // survives exec: stops a program that hangs
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(err[0]);
    return running;
  }
  running.pid_ = pid;
  running.out_ = out[0];
  running.err_ = err[0];
  return running;
}

ProgramResult run_program(const std::string& program, const std::string& dir,
                          const std::vector<std::string>& args) {
  return start_program(program, dir, args).wait();
}

}  // namespace talm
