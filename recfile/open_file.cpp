// Checked access to an open record file: bytes, elements and nodes.
#include "recfile/open_file.h"

#include <algorithm>
#include <cstring>

namespace rf {

// Tries memory first, then a window load, then the file itself. The last path takes reads too long
// for the window and reads that run past end_position, where a short result counts as failure.
int read_bytes(OpenFile& f, int64_t pos, std::span<char> out) {
  if (pos < 0) return RF_READ_ERROR;
  if (f.window.serve(pos, out)) return RF_OK;
  // A load starts up to 511 bytes before pos to reach its 512 boundary, so 65025 bytes is the
  // longest read that still fits the 65536 held.
  if (ReadWindow::fits(out.size()) && pos + static_cast<int64_t>(out.size()) <= f.end_position) {
    const bool loaded = f.window.load(*f.file, pos, out.size(), f.end_position);
    return loaded && f.window.serve(pos, out) ? RF_OK : RF_READ_ERROR;
  }
  if (f.file->read_at(pos, out) != static_cast<long long>(out.size())) return RF_READ_ERROR;
  return RF_OK;
}

namespace {

// Every write to the file goes through here, so the read window stays true:
// it takes the written bytes, or after a failed write, whose bytes the file
// may hold in part, it forgets all it held.
bool write_through(OpenFile& f, int64_t pos, std::span<const char> data) {
  if (!f.file->write_at(pos, data)) {
    f.window.forget();
    return false;
  }
  f.window.note_written(pos, data);
  return true;
}

}  // namespace

int flush(OpenFile& f) {
  if (!f.unflushed) return RF_OK;
  // When the sync fails, unflushed and durable_end keep their values, so a later flush tries
  // again.
  if (!f.file->sync()) return RF_WRITE_ERROR;
  f.unflushed = false;
  f.durable_end = f.end_position;
  return RF_OK;
}

int overwrite(OpenFile& f, int64_t pos, std::span<const char> data) {
  if (pos < 0 || pos + static_cast<int64_t>(data.size()) > f.end_position) return RF_WRITE_ERROR;
  // With durable_end 1000 and end_position 1200, a write at 400 flushes first, while one at 1100
  // does not. That flush moves durable_end to 1200, so further overwrites skip it until the next
  // append.
  if (pos < f.durable_end && f.end_position > f.durable_end) {
    if (const int code = flush(f); code != RF_OK) return code;
  }
  // Set after the flush, which clears it, and before the write, because a failed write may still
  // have changed bytes that need a sync.
  f.unflushed = true;
  return write_through(f, pos, data) ? RF_OK : RF_WRITE_ERROR;
}

int overwrite_word32(OpenFile& f, int64_t pos, int32_t value) {
  char b[4];
  put32(b, value);
  return overwrite(f, pos, b);
}

int overwrite_byte(OpenFile& f, int64_t pos, uint8_t value) {
  const char b = static_cast<char>(value);
  return overwrite(f, pos, std::span<const char>(&b, 1));
}

int append(OpenFile& f, std::span<const char> bytes) {
  // The sum is taken in 64 bits, so it cannot wrap before the comparison, and the narrowing cast
  // below keeps its value.
  if (f.end_position + static_cast<int64_t>(bytes.size()) > kMaxFileSize) return RF_WRITE_ERROR;
  f.unflushed = true;
  // end_position grows only once the write succeeded; after a failure the next append starts at
  // the same place.
  if (!write_through(f, f.end_position, bytes)) return RF_WRITE_ERROR;
  f.end_position += static_cast<int32_t>(bytes.size());
  return RF_OK;
}

bool plausible_element(const OpenFile& f, int32_t pos) {
  return pos >= f.first_element &&
         static_cast<int64_t>(pos) + f.layout.total_size(1) <= f.end_position;
}

namespace {

// Reads and checks the framing of the element at pos.
int read_element_header(OpenFile& f, int32_t pos, ElementHeader* header) {
  if (!plausible_element(f, pos)) return RF_READ_ERROR;
  char prefix[kChainHeaderSize + 1 + kLengthWordsBytes];
  const auto framing = static_cast<size_t>(f.layout.data_offset());
  // Decoded where the window holds it, else from a copy.
  const char* held = f.window.held(pos, framing);
  if (held == nullptr) {
    // This read usually loads the window with at least 1024 bytes, so the data behind the framing
    // often needs no second file read.
    if (read_bytes(f, pos, std::span<char>(prefix, framing)) != RF_OK) return RF_READ_ERROR;
    held = prefix;
  }
  const ElementHeader hd = decode_element_header(f.layout, std::span<const char>(held, framing));
  *header = hd;
  // The header is already handed out here, so callers see it even when these checks refuse it.
  // Slack counts towards the size that must end inside the file.
  if (!hd.status_known() || hd.data_length < 1 ||
      pos + static_cast<int64_t>(f.layout.total_size(hd.data_length, hd.slack_length)) >
          f.end_position) {
    return RF_READ_ERROR;
  }
  return RF_OK;
}

}  // namespace

int read_element_at(OpenFile& f, int32_t pos, ElementHeader* header, std::vector<char>* data) {
  if (const int code = read_element_header(f, pos, header); code != RF_OK) return code;
  if (data == nullptr) return RF_OK;
  // The length has passed the header check, so a damaged one cannot ask for more memory than the
  // file has bytes.
  data->resize(static_cast<size_t>(header->data_length));
  return read_bytes(f, pos + f.layout.data_offset(), *data);
}

int read_element_into(OpenFile& f, int32_t pos, std::span<char> buffer, ElementHeader* header,
                      int* length) {
  if (const int code = read_element_header(f, pos, header); code != RF_OK) return code;
  const auto size = static_cast<size_t>(header->data_length);
  if (size > buffer.size()) return RF_READ_ERROR;
  if (const int code = read_bytes(f, pos + f.layout.data_offset(), buffer.first(size));
      code != RF_OK) {
    return code;
  }
  *length = header->data_length;
  return RF_OK;
}

int view_element(OpenFile& f, int32_t pos, std::span<char> buffer, ElementHeader* header,
                 std::span<const char>* data) {
  *data = {};
  if (const int code = read_element_header(f, pos, header); code != RF_OK) return code;
  const auto size = static_cast<size_t>(header->data_length);
  if (size > buffer.size()) return RF_READ_ERROR;
  const int64_t at = pos + f.layout.data_offset();
  // This view points into the window and lasts only until the window next changes, so the caller
  // must be done with it before another read through this file.
  if (const char* held = f.window.held(at, size)) {
    *data = std::span<const char>(held, size);
    return RF_OK;
  }
  if (const int code = read_bytes(f, at, buffer.first(size)); code != RF_OK) return code;
  *data = buffer.first(size);
  return RF_OK;
}

namespace {

// Where node reference of index is held: a root in its own place, every
// other node in the one place for the latest.
NodeCache& cache_for(OpenFile& f, int index, int32_t reference) {
  return reference == f.index(index).root_reference() ? f.roots[static_cast<size_t>(index)]
                                                      : f.cache;
}

}  // namespace

int read_node(OpenFile& f, int index, int32_t reference, TrieNode* node) {
  NodeCache& held = cache_for(f, index, reference);
  // Reference 0 marks an empty place and is never a hit.
  if (held.reference == reference && held.index == index && reference != 0) {
    *node = held.node;
    return RF_OK;
  }
  const IndexDefinition& def = f.index(index);
  const int size = def.node_bytes();
  // A node at byte 2048 has reference -2048. Widening before the negation keeps the lowest 32-bit
  // value from overflowing, and a positive reference becomes a negative position, refused below.
  const int64_t pos = -static_cast<int64_t>(reference);
  if (pos < kHeaderSize || pos + size > f.end_position) return RF_READ_ERROR;
  char bytes[kMaxNodeBytes];
  const std::span<char> in(bytes, static_cast<size_t>(size));
  if (read_bytes(f, pos, in) != RF_OK) return RF_READ_ERROR;
  // A link that leads to anything but a node of this index is damage.
  if (!decode_node(index, def.slots, in, node)) return RF_READ_ERROR;
  // Only a node that passed decoding is kept, so a hit needs no further check.
  held = {reference, index, *node};
  return RF_OK;
}

int write_node(OpenFile& f, int index, int32_t reference, const TrieNode& node) {
  const IndexDefinition& def = f.index(index);
  const int size = def.node_bytes();
  const int64_t pos = -static_cast<int64_t>(reference);
  NodeCache& held = cache_for(f, index, reference);
  // Emptied before the write, so that after a failure the next read_node cannot return the old
  // copy from here.
  held = {};
  char bytes[kMaxNodeBytes];
  const std::span<char> out(bytes, static_cast<size_t>(size));
  encode_node(index, def.slots, node, out);
  int code = RF_OK;
  // Tested first, because the range check below would refuse a node that starts at the end.
  if (pos == f.end_position) {
    code = append(f, out);
  } else if (pos < kHeaderSize || pos + size > f.end_position) {
    code = RF_READ_ERROR;
  } else {
    // Its total_size was written when it was appended and stays.
    code = overwrite(f, pos, out.first(static_cast<size_t>(size - kTotalSizeBytes)));
  }
  if (code == RF_OK) held = {reference, index, node};
  return code;
}

}  // namespace rf
