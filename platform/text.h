// DOS text files on every platform. Reading drops every CR, a Ctrl-Z ends
// the file, and an LF ends a line; a line may be of any length, and a last
// line without an LF is a line like any other. Writing turns each "\n" into
// CR LF.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace talm {

class TextReader {
 public:
  // Reads from file, which the reader owns. A null file reads as empty.
  explicit TextReader(std::unique_ptr<File> file);

  // Opens path through env() for reading. ok() tells whether it opened.
  static TextReader open(const std::string& path);

  bool ok() const { return file_ != nullptr; }

  // Reads the next line into line, without its LF. Returns false when no
  // line is left (end of file, Ctrl-Z, or a read error; error() tells).
  bool read_line(std::string& line);

  bool error() const { return error_; }

 private:
  bool fill();

  std::unique_ptr<File> file_;
  std::unique_ptr<char[]> buffer_;  // not zero-filled: most files are small
  size_t length_ = 0;
  size_t next_ = 0;
  long long file_pos_ = 0;
  bool end_ = false;
  bool error_ = false;
};

// The text with every "\n" written as CR LF.
std::string dos_line_ends(std::string_view text);

}  // namespace talm
