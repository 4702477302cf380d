// The file frame: element codec and the checked file access under it.
#include "recfile/frame.h"

#include <algorithm>
#include <cstring>

namespace rf {

int slot_count(int alphabet) {
  switch (alphabet) {
    case RF_ALPHABET_LETTERS:
      return 30;
    case RF_ALPHABET_DIGITS:
      return 13;
    case RF_ALPHABET_ALNUM:
      return 40;
    case RF_ALPHABET_PRINTABLE:
      return 99;
    default:
      return 0;
  }
}

// An unknown alphabet gives 3 here, not 0, so validity has to be tested with slot_count.
int node_size(int alphabet) { return 4 * slot_count(alphabet) + 3; }

// The sum is taken in 64 bits because pos may come from a damaged link near the 32-bit limit. The
// smallest element takes 8 bytes without chains and 16 with an 8-byte chain header.
bool plausible_element(int32_t pos) {
  return pos >= cur->first_element &&
         static_cast<int64_t>(pos) + element_total_size(1) <= cur->end_position;
}

bool read_bytes(int64_t pos, std::span<char> out) {
  // A short read counts as a failure, though out may already be partly filled.
  if (pos < 0 || cur->file->read_at(pos, out) != static_cast<long long>(out.size())) {
    rf_errno = RF_READ_ERROR;
    return false;
  }
  return true;
}

bool write_bytes(int64_t pos, std::span<const char> data) {
  if (pos < 0 || !cur->file->write_at(pos, data)) {
    rf_errno = RF_WRITE_ERROR;
    return false;
  }
  return true;
}

bool write_word32(int64_t pos, int32_t value) {
  char b[4];
  put32(b, value);
  return write_bytes(pos, b);
}

bool read_element_at(int32_t pos, ElementHeader* header, std::vector<char>* data) {
  if (!plausible_element(pos)) {
    rf_errno = RF_READ_ERROR;
    return false;
  }
  const int h = cur->chain_header_size;
  const int prefix = element_prefix_size();
  // One read usually brings the framing and a short element's data.
  const int64_t room = static_cast<int64_t>(cur->end_position) - pos;
  // Clipped to the end of the file, so an element near the end is not asked for more bytes than
  // exist.
  std::vector<char> chunk(static_cast<size_t>(std::min<int64_t>(room, prefix + 64)));
  long long got = cur->file->read_at(pos, chunk);
  if (got < prefix) {
    rf_errno = RF_READ_ERROR;
    return false;
  }
  ElementHeader hd;
  hd.status = static_cast<uint8_t>(chunk[0]);
  // Without chains the links keep their default 0, and the lengths follow the status byte
  // directly.
  if (h == 8) {
    hd.back_link = get32(&chunk[kBackLinkOffset]);
    hd.forward_link = get32(&chunk[kForwardLinkOffset]);
  }
  hd.data_length = get16(&chunk[1 + h]);
  hd.slack_length = get16(&chunk[3 + h]);
  *header = hd;
  const bool status_ok =
      (hd.status & ~(RF_STATUS_DELETED | RF_STATUS_ITEM | RF_STATUS_PROTECTED)) == 0;
  // The sum is 64-bit, so a large pos cannot wrap past the check. With chains, an element at 1000
  // with length 100 and slack 20 takes 135 bytes, so end_position must be at least 1135.
  if (!status_ok || hd.data_length < 1 ||
      pos + static_cast<int64_t>(element_total_size(hd.data_length, hd.slack_length)) >
          cur->end_position) {
    rf_errno = RF_READ_ERROR;
    return false;
  }
  if (data != nullptr) {
    data->resize(static_cast<size_t>(hd.data_length));
    // The chunk may run on into whatever follows the data, hence the minimum. With chains the
    // prefix is 13: for 100 data bytes a full chunk supplies 64, and the other 36 are read from
    // pos + 77.
    const int64_t in_chunk = std::min<int64_t>(got - prefix, hd.data_length);
    std::memcpy(data->data(), chunk.data() + prefix, static_cast<size_t>(in_chunk));
    if (in_chunk < hd.data_length &&
        !read_bytes(pos + prefix + in_chunk,
                    std::span<char>(data->data() + in_chunk,
                                    static_cast<size_t>(hd.data_length - in_chunk)))) {
      return false;
    }
  }
  return true;
}

int read_element(std::span<char> buffer) {
  ElementHeader hd;
  std::vector<char> data;
  bool ok = read_element_at(cur->current_position, &hd, &data);
  // Copied even on failure: zeros if the framing was never read, otherwise the values that failed
  // the checks.
  cur->status = hd.status;
  cur->back_link = hd.back_link;
  cur->forward_link = hd.forward_link;
  if (!ok) return 0;
  if (data.size() > buffer.size()) return fail(RF_READ_ERROR);
  std::memcpy(buffer.data(), data.data(), data.size());
  return hd.data_length;
}

bool append_bytes(std::span<const char> bytes) {
  // Added in 64 bits, so the limit is tested before end_position could overflow.
  if (cur->end_position + static_cast<int64_t>(bytes.size()) > kMaxFileSize) {
    rf_errno = RF_WRITE_ERROR;
    return false;
  }
  // The end moves only after a successful write, so the next append reuses the place of a failed
  // one.
  if (!write_bytes(cur->end_position, bytes)) return false;
  cur->end_position += static_cast<int32_t>(bytes.size());
  return true;
}

bool write_element(std::span<const char> data) {
  const int h = cur->chain_header_size;
  const int length = static_cast<int>(data.size());
  std::vector<char> bytes(static_cast<size_t>(element_total_size(length)));
  bytes[0] = static_cast<char>(cur->status);
  if (h == 8) {
    put32(&bytes[kBackLinkOffset], cur->back_link);
    put32(&bytes[kForwardLinkOffset], cur->forward_link);
  }
  // Lengths are stored in 16 bits, so the caller must keep data within max_data_length().
  put16(&bytes[1 + h], static_cast<uint16_t>(length));
  put16(&bytes[3 + h], 0);
  std::memcpy(&bytes[5 + h], data.data(), data.size());
  // The total size closes the element: 10 data bytes with chains make 25 bytes, with this field at
  // offset 23.
  put16(&bytes[5 + h + data.size()], static_cast<uint16_t>(bytes.size()));
  return append_bytes(bytes);
}

bool write_status() {
  const char b = static_cast<char>(cur->status);
  return write_bytes(cur->current_position, std::span<const char>(&b, 1));
}

}  // namespace rf
