// DOS text files: line reading with CR dropped and Ctrl-Z as the end, and
// CR LF line ends for writing.
#include "platform/text.h"

namespace talm {

namespace {
constexpr size_t kChunk = 16 * 1024;
constexpr char kCtrlZ = 0x1A;
}  // namespace

TextReader::TextReader(std::unique_ptr<File> file) : file_(std::move(file)) {}

TextReader TextReader::open(const std::string& path) {
  return TextReader(env().open(path, Access::kRead, nullptr));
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

bool TextReader::read_line(std::string& line) {
  line.clear();
  bool got_any = false;
  for (;;) {
    if (next_ >= length_ && !fill()) return got_any;
    while (next_ < length_) {
      char c = buffer_[next_++];
      if (c == kCtrlZ) {
        end_ = true;
        length_ = 0;
        next_ = 0;
        return got_any;
      }
      if (c == '\r') continue;
      got_any = true;
      if (c == '\n') return true;
      line.push_back(c);
    }
  }
}

std::string dos_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace talm
