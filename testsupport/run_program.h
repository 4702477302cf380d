// Runs a program as the host BBS does: in a given folder, with given
// arguments, capturing its standard output, standard error and exit status.
// A program still running after a minute is stopped, so a hang fails the
// test instead of holding up the run. On Windows the output is read as text,
// as the host BBS reads the console there: each CR LF arrives as LF.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <string>
#include <vector>

// Windows has no SIGKILL: kill() ends the program there at once, as
// SIGKILL does, whatever signal it is given.
#if defined(_WIN32) && !defined(SIGKILL)
#define SIGKILL 9
#endif

namespace talm {

struct ProgramResult {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
  int status = -1;  // the exit status, or -1 when the program did not exit
  int signal = 0;   // the signal that ended it, or 0
};

// A started program whose output is collected when it is waited for.
class RunningProgram {
 public:
  RunningProgram() = default;
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram& operator=(RunningProgram&& other) noexcept;
  ~RunningProgram();

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Sends a signal to the program.
  void kill(int signal);
  // Reads the program's output to its end and waits for it to end.
  ProgramResult wait();

 private:
  friend RunningProgram start_program(const std::string& program, const std::string& dir,
                                      const std::vector<std::string>& args);
  pid_t pid_ = -1;
#ifdef _WIN32
  // The process and the reading ends of its output pipes (Windows HANDLEs).
  void* process_ = nullptr;
  void* out_ = nullptr;
  void* err_ = nullptr;
  int signal_ = 0;  // the signal that kill() stood in for
#else
  int out_ = -1;
  int err_ = -1;
#endif
};

// Starts program in dir with args as argv[1] and after.
RunningProgram start_program(const std::string& program, const std::string& dir,
                             const std::vector<std::string>& args);

// Starts the program and waits for it.
ProgramResult run_program(const std::string& program, const std::string& dir,
                          const std::vector<std::string>& args);

}  // namespace talm
