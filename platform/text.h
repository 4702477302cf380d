// DOS text files on every platform. Reading drops every CR, a Ctrl-Z ends
// the file, and an LF ends a line; a line may be of any length, and a last
// line without an LF is a line like any other. A line can be read whole, or
// in pieces of bounded size so that a huge line never has to fit in memory.
// Writing turns each "\n" into CR LF.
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

  // Opens path through env() for reading. ok() tells whether it opened, and
  // why, when given, why not.
  static TextReader open(const std::string& path, OpenFailure* why = nullptr);

  bool ok() const { return file_ != nullptr; }

  // Reads the next line into line, without its LF. Returns false when no
  // line is left (end of file, Ctrl-Z, or a read error; error() tells).
  bool read_line(std::string& line);

  // Reads the next piece of the current line into piece: at most max_piece
  // bytes (max_piece is at least 1), without the LF. *ends_line tells whether
  // the piece is the last of its line; a piece shorter than max_piece always
  // is. An empty line comes as one empty piece that ends its line. Returns
  // false when no line is left, as read_line does.
  bool read_piece(std::string& piece, size_t max_piece, bool* ends_line);

  bool error() const { return error_; }

 private:
  bool fill();
  // The next byte that is not a CR, without taking it; -1 at the end.
  int peek();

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
// The same, added at the end of out.
void append_dos_line_ends(std::string_view text, std::string& out);

}  // namespace talm
