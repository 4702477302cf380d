// ScratchFolder: a fresh folder under the system's temporary folder in which
// a fuzz harness lays out the files of one input and runs the programs. It
// is emptied before each input and removed with everything in it at the end.
#pragma once

#include <string>

namespace talm::fuzz {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

  // Removes everything inside the folder.
  void clear();

  // Writes bytes to the file at relative (backslashes count as separators),
  // making the folders on the way. A path that could lead out of the folder,
  // or that clashes with a file or folder already there, is skipped and the
  // result is false.
  bool write(const std::string& relative, const std::string& bytes);

  // The bytes of the file at relative, or empty when it cannot be read.
  std::string read(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace talm::fuzz
