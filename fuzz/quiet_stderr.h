// QuietStderr: drops everything written to std::cerr while it lives, so that
// the diagnostics a fuzzed run prints do not flood the fuzzer's output (and
// slow it down). The harness's own reports use stdio and still come out.
#pragma once

#include <iostream>
#include <streambuf>

namespace talm::fuzz {

class QuietStderr {
 public:
  QuietStderr() : previous_(std::cerr.rdbuf(&sink_)) {}
  ~QuietStderr() { std::cerr.rdbuf(previous_); }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  class Sink : public std::streambuf {
   protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };
  Sink sink_;
  std::streambuf* previous_;
};

}  // namespace talm::fuzz
