// A fresh temporary directory for one test. The test process works inside
// it while the object lives (the tools and the library use the current
// directory); the previous working directory comes back and the directory
// is removed when it goes.
#pragma once

#include <string>
#include <vector>

namespace talm_test {

class TestDir {
 public:
  TestDir();
  ~TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::string& path() const { return path_; }

  // The names of the entries in the directory, sorted.
  std::vector<std::string> entries() const;

  // The bytes of a file in the directory; empty when it cannot be read.
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  void write_file(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
  std::string previous_cwd_;
};

// The keyword file as the library names it on disk.
inline constexpr const char* KEYWORD_FILE_ON_DISK = "TALMERON.fil";

}  // namespace talm_test
