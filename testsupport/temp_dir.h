// Temporary folders and plain file access for tests. A TempDir is a fresh,
// empty folder that is the working folder while it lives (the programs and
// the library work in the current folder); when it goes, the previous
// working folder comes back and the folder is removed with all it holds.
#pragma once

#include <string>
#include <vector>

namespace talm {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string operator/(const std::string& relative) const;

  // The names of the entries in the folder, sorted.
  std::vector<std::string> entries() const;
  // The bytes of a file in the folder; empty when it cannot be read.
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  void write_file(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
  std::string previous_;
};

// Changes the working folder for the lifetime of this object.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& path);
  ~ChangeDir();
  ChangeDir(const ChangeDir&) = delete;
  ChangeDir& operator=(const ChangeDir&) = delete;

 private:
  std::string previous_;
};

// Writes bytes as the whole file at path; a failure ends the test program.
void write_file(const std::string& path, const std::string& bytes);
// The bytes of the file at path; empty when it cannot be read.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Creates the folder and the folders on the way to it.
void make_dirs(const std::string& path);

}  // namespace talm
