// The file frame: the bytes of the header, the descriptor area and the
// elements (records and items), the little-endian codec, node sizes, and the
// checked reads and writes through which every other step reaches the file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recfile/control.h"

namespace rf {

constexpr int kHeaderSize = 6;
constexpr uint16_t kMagicPlain = 0x4B54;   // no item chains
constexpr uint16_t kMagicChains = 0x4B55;  // item chains
// Accepted when a file is opened, never written; they mean the same.
constexpr uint16_t kMagicPlainAlt = 0x4C54;
constexpr uint16_t kMagicChainsAlt = 0x4C55;
// The largest total_size of an element or node, and the largest position.
constexpr int32_t kMaxTotalSize = 32767;
constexpr int64_t kMaxFileSize = INT32_MAX;

// Offsets inside an element of a file with item chains.
constexpr int kBackLinkOffset = 1;
constexpr int kForwardLinkOffset = 5;

// Slots of a node of the alphabet (30, 13, 40 or 99), or 0 for a bad type.
int slot_count(int alphabet);
// Bytes of a node of the alphabet: 4 x slots + 3.
int node_size(int alphabet);

inline uint16_t get16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}
inline int32_t get32(const char* p) {
  uint32_t v = static_cast<uint32_t>(get16(p)) | (static_cast<uint32_t>(get16(p + 2)) << 16);
  return static_cast<int32_t>(v);
}
inline void put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
inline void put32(char* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  put16(p, static_cast<uint16_t>(u & 0xFFFF));
  put16(p + 2, static_cast<uint16_t>(u >> 16));
}

// The framing of one element as stored.
struct ElementHeader {
  uint8_t status = 0;
  int32_t back_link = 0;
  int32_t forward_link = 0;
  int data_length = 0;
  int slack_length = 0;
};

// Bytes before an element's data: status, links (with chains), two lengths.
inline int element_prefix_size() { return 5 + cur->chain_header_size; }
// Bytes an element of data length L and slack S takes: L + S + h + 7.
inline int element_total_size(int data_length, int slack_length = 0) {
  return data_length + slack_length + cur->chain_header_size + 7;
}
// The most data an element of the current file can hold.
inline int max_data_length() { return kMaxTotalSize - cur->chain_header_size - 7; }

// Whether pos can be the start of an element of the current file: past the
// root nodes and with room for the smallest element before the end.
bool plausible_element(int32_t pos);

// Reads exactly out.size() bytes at pos; false with RF_READ_ERROR otherwise.
bool read_bytes(int64_t pos, std::span<char> out);
// Writes data at pos; false with RF_WRITE_ERROR when the write fails.
bool write_bytes(int64_t pos, std::span<const char> data);
// Writes a 32-bit value at pos.
bool write_word32(int64_t pos, int32_t value);

// Reads and checks the element at pos without touching the current element:
// its framing into header and, when data is not null, its data. False with
// RF_READ_ERROR when it cannot be read, its status is not an element's, its
// data_length is below 1 or it does not fit inside the file.
bool read_element_at(int32_t pos, ElementHeader* header, std::vector<char>* data);

// Reads the element at current_position: status and links into the current
// file's RfControl, data into buffer. Returns data_length, or 0 with
// RF_READ_ERROR (also when the data is longer than buffer; nothing is copied
// then). What was read stays in the RfControl.
int read_element(std::span<char> buffer);

// Appends the current element (status and links as set in the RfControl) at
// current_position, which must be end_position, with slack 0; end_position
// then grows by its total size. False with RF_WRITE_ERROR (nothing grows).
bool write_element(std::span<const char> data);

// Writes the RfControl's status over the status byte at current_position.
bool write_status();

// Appends raw bytes (a new node) at end_position and grows it. False with
// RF_WRITE_ERROR when the write fails or the file would pass 2^31 - 1 bytes.
bool append_bytes(std::span<const char> bytes);

}  // namespace rf
