// DOS text files: line reading with CR dropped and Ctrl-Z as the end, and
// CR LF line ends for writing.
#include "platform/text.h"

#include <algorithm>

namespace talm {

namespace {
constexpr size_t kChunk = 16 * 1024;
constexpr char kCtrlZ = 0x1A;
}  // namespace

TextReader::TextReader(std::unique_ptr<File> file) : file_(std::move(file)) {}

TextReader TextReader::open(const std::string& path, OpenFailure* why) {
  return TextReader(env().open(path, Access::kRead, why));
}

bool TextReader::fill() {
  if (end_ || !file_) return false;
  if (!buffer_) buffer_.reset(new char[kChunk]);
  long long n = file_->read_at(file_pos_, std::span<char>(buffer_.get(), kChunk));
  next_ = 0;
  length_ = 0;
  if (n < 0) {
    error_ = true;
    end_ = true;
    return false;
  }
  length_ = static_cast<size_t>(n);
  file_pos_ += n;
  if (n == 0) {
    end_ = true;
    return false;
  }
  return true;
}

int TextReader::peek() {
  for (;;) {
    if (next_ >= length_ && !fill()) return -1;
    char c = buffer_[next_];
    if (c == kCtrlZ) {
      end_ = true;
      length_ = 0;
      next_ = 0;
      return -1;
    }
    if (c != '\r') return static_cast<unsigned char>(c);
    ++next_;
  }
}

bool TextReader::read_piece(std::string& piece, size_t max_piece, bool* ends_line) {
  piece.clear();
  *ends_line = true;
  if (peek() < 0) return false;
  while (piece.size() < max_piece) {
    if (next_ >= length_ && !fill()) return true;
    // The run of plain bytes up to the next CR, LF or Ctrl-Z, or as far as
    // the piece has room.
    const size_t stop = std::min(length_, next_ + (max_piece - piece.size()));
    size_t i = next_;
    while (i < stop && buffer_[i] != '\n' && buffer_[i] != '\r' && buffer_[i] != kCtrlZ) ++i;
    piece.append(buffer_.get() + next_, i - next_);
    next_ = i;
    if (i == stop) continue;
    if (buffer_[i] == kCtrlZ) {
      end_ = true;
      length_ = 0;
      next_ = 0;
      return true;
    }
    ++next_;
    if (buffer_[i] == '\n') return true;
  }
  // A full piece ends its line when only the line end or the file's end
  // follows, so that no empty piece trails it.
  int c = peek();
  if (c == '\n') {
    ++next_;
  } else if (c >= 0) {
    *ends_line = false;
  }
  return true;
}

bool TextReader::read_line(std::string& line) {
  line.clear();
  std::string piece;
  bool ends_line = false;
  bool got_any = false;
  while (!ends_line && read_piece(piece, kChunk, &ends_line)) {
    got_any = true;
    line += piece;
  }
  return got_any;
}

std::string dos_line_ends(std::string_view text) {
  std::string out;
  append_dos_line_ends(text, out);
  return out;
}

void append_dos_line_ends(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size() + text.size() / 16);
  // Line by line: a report text is mostly long runs between line ends.
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n')) {
    out.append(text.data(), lf);
    out.append("\r\n");
    text.remove_prefix(lf + 1);
  }
  out.append(text);
}

}  // namespace talm
