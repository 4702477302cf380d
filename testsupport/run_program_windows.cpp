// run_program on Windows: CreateProcess in the folder, one pipe for each of
// its output streams, each read by a thread of its own so neither can fill
// up and stall it, and the output read as text (CR LF arrives as LF).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "testsupport/run_program.h"

namespace talm {

namespace {

constexpr DWORD kTimeLimitMs = 60 * 1000;

// One argument as the C run-time's parser takes it apart again: in quotes,
// with each quote and the backslashes before it escaped.
void append_quoted(std::string& line, const std::string& arg) {
  line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

void close_handle(void*& h) {
  if (h != nullptr) ::CloseHandle(h);
  h = nullptr;
}

// Everything that comes through the pipe until the program's end closes it.
std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;
}

// The text as a text-mode read gives it: each CR LF as LF.
std::string as_text(const std::string& raw) {
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
  }
  return text;
}

}  // namespace

RunningProgram::RunningProgram(RunningProgram&& other) noexcept { *this = std::move(other); }

RunningProgram& RunningProgram::operator=(RunningProgram&& other) noexcept {
  std::swap(pid_, other.pid_);
  std::swap(process_, other.process_);
  std::swap(out_, other.out_);
  std::swap(err_, other.err_);
  std::swap(signal_, other.signal_);
  return *this;
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    ::TerminateProcess(process_, 1);
    wait();
  }
  close_handle(process_);
  close_handle(out_);
  close_handle(err_);
}

// Windows has no signals: the program is ended, with 128 plus the signal's
// number as its exit code, and the result names the signal.
void RunningProgram::kill(int signal) {
  if (pid_ > 0 && ::TerminateProcess(process_, 128 + static_cast<UINT>(signal))) signal_ = signal;
}

ProgramResult RunningProgram::wait() {
  ProgramResult result;
  if (pid_ <= 0) return result;
  std::string out;
  std::string err;
  std::thread out_reader([&] { out = read_all(out_); });
  std::thread err_reader([&] { err = read_all(err_); });
  if (::WaitForSingleObject(process_, kTimeLimitMs) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
  }
  out_reader.join();
  err_reader.join();
  close_handle(out_);
  close_handle(err_);
  DWORD code = 0;
  if (signal_ != 0) {
    result.signal = signal_;
  } else if (::GetExitCodeProcess(process_, &code)) {
    result.status = static_cast<int>(code);
  }
  close_handle(process_);
  pid_ = -1;
  result.out = as_text(out);
  result.err = as_text(err);
  return result;
}

RunningProgram start_program(const std::string& program, const std::string& dir,
                             const std::vector<std::string>& args) {
  RunningProgram running;
  std::string line;
  append_quoted(line, program);
  for (const std::string& arg : args) {
    line += ' ';
    append_quoted(line, arg);
  }

  // The writing ends are inherited by the program, the reading ends not.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out[2] = {nullptr, nullptr};
  HANDLE err[2] = {nullptr, nullptr};
  if (!::CreatePipe(&out[0], &out[1], &inherit, 0)) return running;
  if (!::CreatePipe(&err[0], &err[1], &inherit, 0)) {
    ::CloseHandle(out[0]);
    ::CloseHandle(out[1]);
    return running;
  }
  ::SetHandleInformation(out[0], HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err[0], HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out[1];
  startup.hStdError = err[1];
  PROCESS_INFORMATION process{};
  // A start that fails is tried twice more: under a loaded Wine a start can
  // fail once for reasons of Wine's own.
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    started = ::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               dir.c_str(), &startup, &process);
    if (!started) {
      std::fprintf(stderr, "start_program: %s does not start (Windows error %lu)\n",
                   program.c_str(), static_cast<unsigned long>(::GetLastError()));
    }
  }
  ::CloseHandle(out[1]);
  ::CloseHandle(err[1]);
  if (!started) {
    ::CloseHandle(out[0]);
    ::CloseHandle(err[0]);
    return running;
  }
  ::CloseHandle(process.hThread);
  running.pid_ = static_cast<pid_t>(process.dwProcessId);
  running.process_ = process.hProcess;
  running.out_ = out[0];
  running.err_ = err[0];
  return running;
}

ProgramResult run_program(const std::string& program, const std::string& dir,
                          const std::vector<std::string>& args) {
  return start_program(program, dir, args).wait();
}

}  // namespace talm
