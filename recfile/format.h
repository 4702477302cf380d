// The on-disk format of a record file: the little-endian codec, the header,
// the descriptor area with its typed index definitions, the element header
// and the trie node, each with paired encode and decode. Only sizes, offsets
// and record types live here; no file access.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "recfile/recfile.h"

namespace rf {

// --- Little-endian codec ------------------------------------------------------

inline uint16_t get16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}
inline int32_t get32(const char* p) {
  const uint32_t v = static_cast<uint32_t>(get16(p)) | (static_cast<uint32_t>(get16(p + 2)) << 16);
  return static_cast<int32_t>(v);
}
inline void put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
inline void put32(char* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  put16(p, static_cast<uint16_t>(u & 0xFFFF));
  put16(p + 2, static_cast<uint16_t>(u >> 16));
}

// --- Limits ---------------------------------------------------------------------

// The largest total_size of an element or node, and the largest position.
constexpr int32_t kMaxTotalSize = 32767;
constexpr int64_t kMaxFileSize = INT32_MAX;
// Root nodes lie within the first 32767 bytes: root_position is 16 bits.
constexpr int64_t kMaxRootPosition = INT16_MAX;

// --- Header -------------------------------------------------------------------

constexpr int kHeaderSize = 6;
constexpr int kMagicOffset = 0;
constexpr int kIndexCountOffset = 2;
constexpr int kDescriptorSizeOffset = 4;

constexpr uint16_t kMagicPlain = 0x4B54;   // no item chains
constexpr uint16_t kMagicChains = 0x4B55;  // item chains
// Accepted when a file is opened, never written; they mean the same.
constexpr uint16_t kMagicPlainAlt = 0x4C54;
constexpr uint16_t kMagicChainsAlt = 0x4C55;
constexpr uint16_t kMagicChainsBit = 0x0001;

struct FileHeader {
  uint16_t magic = 0;
  int index_count = 0;  // signed on disk
  int descriptor_size = 0;
};

void encode_header(const FileHeader& header, std::span<char, kHeaderSize> out);
FileHeader decode_header(std::span<const char, kHeaderSize> in);
bool magic_known(uint16_t magic);
inline bool magic_has_chains(uint16_t magic) { return (magic & kMagicChainsBit) != 0; }

// --- Descriptor area ------------------------------------------------------------

// One descriptor per index (index 0 first), then the key parts of every
// index in order. All words are 16 bits.
constexpr int kDescriptorBytes = 6;
constexpr int kRootPositionOffset = 0;
constexpr int kAlphabetOffset = 2;
constexpr int kPartCountOffset = 4;
constexpr int kKeyPartBytes = 4;
constexpr int kPartLengthOffset = 0;
constexpr int kPartOffsetOffset = 2;

// Slots of a node of the alphabet (30, 13, 40 or 99), or 0 for a bad type.
int slot_count(int alphabet);
// Bytes of a node with that many slots: tag, 4 x slots, total_size.
constexpr int node_size_for_slots(int slots) { return 1 + 4 * slots + 2; }
// Bytes of a node of the alphabet.
inline int node_size(int alphabet) { return node_size_for_slots(slot_count(alphabet)); }

// One key part: up to length bytes of the record's data from offset on.
struct KeyPart {
  int length = 0;
  int offset = 0;
};

// One index definition, as rf_create takes it and as the descriptor area
// holds it, with what follows from it.
struct IndexDefinition {
  int alphabet = 0;
  std::vector<KeyPart> parts;
  int32_t root_position = 0;  // where its root node lies
  int slots = 0;              // slot count of its nodes
  int key_length = 0;         // sum of the parts' lengths

  int node_bytes() const { return node_size_for_slots(slots); }
  int32_t root_reference() const { return -root_position; }
};

// The size of the descriptor area for these definitions.
int descriptor_area_size(const std::vector<IndexDefinition>& indexes);

// Gives each definition its root position (the roots follow the area, one
// after another), slot count and key length; false when a root would lie
// past the first 32767 bytes.
bool lay_out_roots(std::vector<IndexDefinition>* indexes);

// The descriptor area of the definitions, laid out.
std::vector<char> encode_descriptors(const std::vector<IndexDefinition>& indexes);

// Reads index_count definitions from the descriptor area. Every size is
// checked before the bytes it covers are read: the descriptors and the key
// parts they count fill the area exactly, each alphabet is known, each index
// has parts of length 1 or more, and the roots follow the area one after
// another and end inside a file of file_size bytes. False on any breach.
bool decode_descriptors(std::span<const char> area, int index_count, int64_t file_size,
                        std::vector<IndexDefinition>* out);

// --- Elements -------------------------------------------------------------------

constexpr int kStatusOffset = 0;
// Only in a file with item chains: the two links, behind the status byte.
constexpr int kBackLinkOffset = 1;
constexpr int kForwardLinkOffset = 5;
constexpr int kChainHeaderSize = 8;
constexpr int kLinksEnd = kForwardLinkOffset + 4;
// After the chain header (if any): data_length, slack_length, data, slack,
// and total_size.
constexpr int kLengthWordsBytes = 4;
constexpr int kTotalSizeBytes = 2;

constexpr int kStatusRecord = 0x00;
constexpr int kStatusKnownBits = RF_STATUS_DELETED | RF_STATUS_ITEM | RF_STATUS_PROTECTED;

// Where the fields of an element lie in a file with or without item chains.
struct ElementLayout {
  int chain_header_size = 0;  // kChainHeaderSize with item chains, else 0

  bool chains() const { return chain_header_size != 0; }
  int data_length_offset() const { return 1 + chain_header_size; }
  int slack_length_offset() const { return data_length_offset() + 2; }
  int data_offset() const { return data_length_offset() + kLengthWordsBytes; }
  // Bytes an element of data length L and slack S takes: L + S + h + 7.
  int total_size(int data_length, int slack_length = 0) const {
    return data_offset() + data_length + slack_length + kTotalSizeBytes;
  }
  int max_data_length() const { return kMaxTotalSize - total_size(0); }
};

// The framing of one element, as stored before its data.
struct ElementHeader {
  uint8_t status = 0;
  int32_t back_link = 0;
  int32_t forward_link = 0;
  int data_length = 0;
  int slack_length = 0;

  bool is_item() const { return (status & RF_STATUS_ITEM) != 0; }
  bool is_deleted() const { return (status & RF_STATUS_DELETED) != 0; }
  bool status_known() const { return (status & ~kStatusKnownBits) == 0; }
};

// Decodes the header from in, which holds at least layout.data_offset()
// bytes.
ElementHeader decode_element_header(const ElementLayout& layout, std::span<const char> in);
// The whole element as appended: header (slack 0), data and total_size.
std::vector<char> encode_element(const ElementLayout& layout, const ElementHeader& header,
                                 std::span<const char> data);
// The two length words as a rewrite in place stores them.
std::array<char, kLengthWordsBytes> encode_lengths(int data_length, int slack_length);

// --- Trie nodes -----------------------------------------------------------------

// A trie node as the library holds it: slot 0 the parent link (0 in a root
// node), slot s the entry for symbol s; only the index's slot count is used.
constexpr int kMaxSlots = 99;
using TrieNode = std::array<int32_t, kMaxSlots>;
constexpr int kNodeTagOffset = 0;
constexpr int kNodeSlotsOffset = 1;
constexpr char kNodeTagBase = '0';
constexpr int kMaxNodeBytes = node_size_for_slots(kMaxSlots);

inline char node_tag(int index) { return static_cast<char>(kNodeTagBase + index); }

// Encodes a node of index into out (node_size_for_slots(slots) bytes),
// total_size included.
void encode_node(int index, int slots, const TrieNode& node, std::span<char> out);
// Decodes a node of index from in; false when its tag or total_size are not
// those of a node of that index.
bool decode_node(int index, int slots, std::span<const char> in, TrieNode* node);

}  // namespace rf
