// The read window of an open record file: one run of the file's bytes held
// in memory, so that the many small reads of a walk (an element's framing,
// its data, the items after it) cost one read of the file between them.
// The window only ever holds bytes as they are in the file: while a handle
// is open the file's lock keeps other programs out, and every write this
// program makes to the file is passed to note_written, or the window is
// forgotten.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/env.h"

namespace rf {

class ReadWindow {
 public:
  // The most bytes the window holds, the boundary its loads start on, and
  // how many bytes a load reads at least. A walk in key order jumps across
  // the file from one record to the next, and a find from node to node, so
  // a load reads the bytes asked for and little more: about one record with
  // its items. A larger load costs more in copying than it saves in reads.
  // Appends extend the window up to its capacity, for the lookups that
  // follow them.
  static constexpr int64_t kCapacity = 64 * 1024;
  static constexpr int64_t kAlignment = 512;
  static constexpr int64_t kLoadBytes = 1024;
  // A handle that has loaded the window this many times is walking the
  // file, as a scan reads every user: once, the window then takes in the
  // whole file when it is no larger than kWholeFileBytes, with room for
  // appends, and the walk reads nothing more from the file.
  static constexpr uint64_t kLoadsBeforeWhole = 64;
  static constexpr int64_t kWholeFileBytes = 32 * 1024 * 1024;

  // Whether a read of size bytes is served through the window; a longer one
  // goes to the file by itself.
  static bool fits(size_t size) { return static_cast<int64_t>(size) <= kCapacity - kAlignment + 1; }

  // Copies the bytes at pos into out when the window holds all of them.
  bool serve(int64_t pos, std::span<char> out) const;
  // The size bytes at pos when the window holds all of them, else null;
  // they stay valid until the window next changes.
  const char* held(int64_t pos, size_t size) const {
    if (length_ == 0 || pos < start_ || pos + static_cast<int64_t>(size) > start_ + length_) {
      return nullptr;
    }
    return bytes_.get() + (pos - start_);
  }

  // Loads the window from the aligned position at or before pos, so that it
  // holds the size bytes at pos (size fits), and at least kLoadBytes where
  // the file has them before end. False when the read fails or ends before
  // them; the window then holds nothing.
  bool load(talm::File& file, int64_t pos, size_t size, int64_t end);

  // The file now holds data at pos: the bytes the window holds there are
  // brought up to date, and a write that continues the window's run extends
  // it as far as it holds.
  void note_written(int64_t pos, std::span<const char> data);

  // Holds nothing from now on, so the next read goes to the file.
  void forget() { length_ = 0; }

  // Whether the bytes held are those the file holds now (reads them again).
  bool agrees_with(talm::File& file) const;

 private:
  std::unique_ptr<char[]> bytes_;  // capacity_ bytes, made at the first load, not filled
  int64_t capacity_ = 0;           // kCapacity, or more once the whole file is held
  int64_t start_ = 0;              // where in the file bytes_[0] comes from
  int64_t length_ = 0;             // bytes held; 0 when nothing is
  uint64_t loads_ = 0;
  bool whole_loaded_ = false;  // the whole file was taken in once
};

}  // namespace rf
