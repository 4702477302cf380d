// The byte format shared by the fuzz harnesses' inputs: a reader that takes
// small numbers and length-prefixed blobs from the front of an input and
// yields zeros (or empty blobs) once the input is used up, and the writer
// that the seed generator uses to build inputs in the same format.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talm::fuzz {

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool done() const { return pos_ >= size_; }

  uint8_t u8() { return done() ? 0 : data_[pos_++]; }

  uint16_t u16() {
    const uint16_t low = u8();
    return static_cast<uint16_t>(low | (u8() << 8));
  }

  // The next n bytes, fewer when the input ends first.
  std::string bytes(size_t n) {
    n = std::min(n, size_ - std::min(pos_, size_));
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }

  // A blob whose length is given by one byte in front of it.
  std::string blob8() { return bytes(u8()); }
  // A blob whose length is given by a 16-bit word in front of it, at most
  // limit bytes.
  std::string blob16(size_t limit) { return bytes(std::min<size_t>(u16(), limit)); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class InputWriter {
 public:
  InputWriter& u8(unsigned v) {
    out_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  InputWriter& u16(unsigned v) { return u8(v).u8(v >> 8); }
  InputWriter& blob8(std::string_view b) {
    u8(static_cast<unsigned>(b.size()));
    out_.append(b.substr(0, 255));
    return *this;
  }
  InputWriter& blob16(std::string_view b) {
    u16(static_cast<unsigned>(b.size()));
    out_.append(b.substr(0, 65535));
    return *this;
  }
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

}  // namespace talm::fuzz
