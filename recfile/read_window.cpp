// The read window: serving, loading and keeping it true across writes.
#include "recfile/read_window.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rf {

bool ReadWindow::serve(int64_t pos, std::span<char> out) const {
  const char* bytes = held(pos, out.size());
  if (bytes == nullptr) return false;
  std::memcpy(out.data(), bytes, out.size());
  return true;
}

bool ReadWindow::load(talm::File& file, int64_t pos, size_t size, int64_t end) {
  forget();
  const bool whole = !whole_loaded_ && ++loads_ > kLoadsBeforeWhole && end <= kWholeFileBytes;
  if (whole) {
    whole_loaded_ = true;
    const int64_t room = end + std::min<int64_t>(end / 4, kCapacity) + kCapacity;
    if (room > capacity_) {
      bytes_ = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(room));
      capacity_ = room;
    }
  }
  if (!bytes_) {
    // Not filled first: only the bytes loaded or written are ever served, so
    // an open that reads a few hundred bytes touches only their pages.
    bytes_ = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(kCapacity));
    capacity_ = kCapacity;
  }
  const int64_t start = whole ? 0 : pos - pos % kAlignment;
  const int64_t needed = pos + static_cast<int64_t>(size) - start;
  const int64_t pages = (needed + kAlignment - 1) / kAlignment * kAlignment;
  const int64_t want =
      whole ? end : std::min({std::max(kLoadBytes, pages), kCapacity, end - start});
  if (want < needed) return false;
  const long long got =
      file.read_at(start, std::span<char>(bytes_.get(), static_cast<size_t>(want)));
  // A short read still holds true bytes; it is kept when it holds the ones
  // asked for.
  if (got < needed) return false;
  start_ = start;
  length_ = got;
  return true;
}

void ReadWindow::note_written(int64_t pos, std::span<const char> data) {
  if (length_ == 0) return;
  const int64_t written_end = pos + static_cast<int64_t>(data.size());
  const int64_t held_end = start_ + length_;
  const int64_t from = std::max(pos, start_);
  const int64_t to = std::min(written_end, held_end);
  if (from < to) {
    std::memcpy(bytes_.get() + (from - start_), data.data() + (from - pos),
                static_cast<size_t>(to - from));
  }
  // Bytes written right behind the run (an append at the end of the file)
  // join it while there is room.
  if (pos <= held_end && written_end > held_end && length_ < capacity_) {
    const int64_t more = std::min(written_end - held_end, capacity_ - length_);
    std::memcpy(bytes_.get() + length_, data.data() + (held_end - pos), static_cast<size_t>(more));
    length_ += more;
  }
}

bool ReadWindow::agrees_with(talm::File& file) const {
  if (length_ == 0) return true;
  std::vector<char> now(static_cast<size_t>(length_));
  return file.read_at(start_, now) == length_ &&
         std::memcmp(now.data(), bytes_.get(), now.size()) == 0;
}

}  // namespace rf
