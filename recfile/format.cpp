// The on-disk format: header, descriptor area, element header and trie node
// codecs.
#include "recfile/format.h"

#include <algorithm>
#include <cstring>

namespace rf {

void encode_header(const FileHeader& header, std::span<char, kHeaderSize> out) {
  put16(&out[kMagicOffset], header.magic);
  put16(&out[kIndexCountOffset], static_cast<uint16_t>(header.index_count));
  put16(&out[kDescriptorSizeOffset], static_cast<uint16_t>(header.descriptor_size));
}

FileHeader decode_header(std::span<const char, kHeaderSize> in) {
  FileHeader h;
  h.magic = get16(&in[kMagicOffset]);
  // Passing through int16_t keeps the sign: 0xFFFF becomes -1, which decode_descriptors refuses as
  // less than 1.
  h.index_count = static_cast<int16_t>(get16(&in[kIndexCountOffset]));
  h.descriptor_size = get16(&in[kDescriptorSizeOffset]);
  return h;
}

bool magic_known(uint16_t magic) {
  return magic == kMagicPlain || magic == kMagicChains || magic == kMagicPlainAlt ||
         magic == kMagicChainsAlt;
}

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

int descriptor_area_size(const std::vector<IndexDefinition>& indexes) {
  size_t parts = 0;
  for (const IndexDefinition& d : indexes) parts += d.parts.size();
  // Two indexes with one and two key parts take 2 * 6 + 3 * 4 = 24 bytes.
  return static_cast<int>(kDescriptorBytes * indexes.size() + kKeyPartBytes * parts);
}

// Each root starts where the one before it ends. Two indexes of 30 slots with one part each have
// an area of 20 bytes, so their roots lie at 6 + 20 = 26 and 26 + 123 = 149. On false, the
// definitions before the failing one have already been changed.
bool lay_out_roots(std::vector<IndexDefinition>* indexes) {
  int64_t root = kHeaderSize + static_cast<int64_t>(descriptor_area_size(*indexes));
  for (IndexDefinition& d : *indexes) {
    // Tested before the narrowing cast. Only the start of a root is limited; the last node may run
    // past that position.
    if (root > kMaxRootPosition) return false;
    d.root_position = static_cast<int32_t>(root);
    d.slots = slot_count(d.alphabet);
    d.key_length = 0;
    for (const KeyPart& p : d.parts) d.key_length += p.length;
    root += d.node_bytes();
  }
  return true;
}

std::vector<char> encode_descriptors(const std::vector<IndexDefinition>& indexes) {
  std::vector<char> area(static_cast<size_t>(descriptor_area_size(indexes)));
  char* at = area.data();
  for (const IndexDefinition& d : indexes) {
    // The position is sure to fit 16 bits only after lay_out_roots has accepted the definitions.
    put16(at + kRootPositionOffset, static_cast<uint16_t>(d.root_position));
    put16(at + kAlphabetOffset, static_cast<uint16_t>(d.alphabet));
    put16(at + kPartCountOffset, static_cast<uint16_t>(d.parts.size()));
    at += kDescriptorBytes;
  }
  // The parts need a pass of their own because they follow all the descriptors; at already stands
  // behind the last one.
  for (const IndexDefinition& d : indexes) {
    for (const KeyPart& p : d.parts) {
      put16(at + kPartLengthOffset, static_cast<uint16_t>(p.length));
      put16(at + kPartOffsetOffset, static_cast<uint16_t>(p.offset));
      at += kKeyPartBytes;
    }
  }
  return area;
}

bool decode_descriptors(std::span<const char> area, int index_count, int64_t file_size,
                        std::vector<IndexDefinition>* out) {
  if (index_count < 1 || index_count > RF_MAX_INDEXES) return false;
  const size_t descriptors_end = static_cast<size_t>(kDescriptorBytes) * index_count;
  if (area.size() < descriptors_end) return false;
  std::vector<IndexDefinition> indexes(static_cast<size_t>(index_count));
  std::vector<int> part_counts;
  size_t parts = 0;
  for (size_t i = 0; i < indexes.size(); ++i) {
    const char* d = area.data() + kDescriptorBytes * i;
    indexes[i].root_position = get16(d + kRootPositionOffset);
    indexes[i].alphabet = get16(d + kAlphabetOffset);
    const int count = get16(d + kPartCountOffset);
    if (slot_count(indexes[i].alphabet) == 0 || count < 1) return false;
    part_counts.push_back(count);
    parts += static_cast<size_t>(count);
  }
  // This exact match is what lets the next loop read the parts without bounds checks of its own.
  if (area.size() != descriptors_end + kKeyPartBytes * parts) return false;
  const char* p = area.data() + descriptors_end;
  for (size_t i = 0; i < indexes.size(); ++i) {
    for (int k = 0; k < part_counts[i]; ++k, p += kKeyPartBytes) {
      const KeyPart part{get16(p + kPartLengthOffset), get16(p + kPartOffsetOffset)};
      if (part.length < 1) return false;
      indexes[i].parts.push_back(part);
    }
  }
  // The roots follow the area one after another, as rf_create lays them out.
  std::vector<IndexDefinition> expected = indexes;
  // Laying out a copy gives the only positions accepted and fills in slots and key_length as well,
  // so the copy becomes the result.
  if (!lay_out_roots(&expected)) return false;
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (indexes[i].root_position != expected[i].root_position) return false;
  }
  const IndexDefinition& last = expected.back();
  // The roots are contiguous, so the end of the last one covers them all. A single root of 123
  // bytes at position 16 needs a file of at least 139 bytes.
  if (static_cast<int64_t>(last.root_position) + last.node_bytes() > file_size) return false;
  *out = std::move(expected);
  return true;
}

ElementHeader decode_element_header(const ElementLayout& layout, std::span<const char> in) {
  ElementHeader h;
  h.status = static_cast<uint8_t>(in[kStatusOffset]);
  // Without chains both links stay 0 and the length words start at byte 1 instead of byte 9.
  if (layout.chains()) {
    h.back_link = get32(&in[kBackLinkOffset]);
    h.forward_link = get32(&in[kForwardLinkOffset]);
  }
  h.data_length = get16(&in[static_cast<size_t>(layout.data_length_offset())]);
  h.slack_length = get16(&in[static_cast<size_t>(layout.slack_length_offset())]);
  return h;
}

std::vector<char> encode_element(const ElementLayout& layout, const ElementHeader& header,
                                 std::span<const char> data) {
  const int length = static_cast<int>(data.size());
  // Ten bytes of data take 17 bytes without chains and 25 with them. The size words are 16 bits,
  // so the caller must keep data within max_data_length().
  std::vector<char> bytes(static_cast<size_t>(layout.total_size(length)));
  bytes[kStatusOffset] = static_cast<char>(header.status);
  if (layout.chains()) {
    put32(&bytes[kBackLinkOffset], header.back_link);
    put32(&bytes[kForwardLinkOffset], header.forward_link);
  }
  // The lengths in header are ignored; the size of data counts.
  const std::array<char, kLengthWordsBytes> lengths = encode_lengths(length, 0);
  std::copy(lengths.begin(), lengths.end(), bytes.begin() + layout.data_length_offset());
  std::copy(data.begin(), data.end(), bytes.begin() + layout.data_offset());
  put16(&bytes[bytes.size() - kTotalSizeBytes], static_cast<uint16_t>(bytes.size()));
  return bytes;
}

std::array<char, kLengthWordsBytes> encode_lengths(int data_length, int slack_length) {
  std::array<char, kLengthWordsBytes> b{};
  put16(&b[0], static_cast<uint16_t>(data_length));
  put16(&b[2], static_cast<uint16_t>(slack_length));
  return b;
}

// The size of out gives both the place and the value of total_size, so a span longer than the node
// would store a wrong size in the wrong place.
void encode_node(int index, int slots, const TrieNode& node, std::span<char> out) {
  out[kNodeTagOffset] = node_tag(index);
  for (int s = 0; s < slots; ++s) {
    put32(&out[static_cast<size_t>(kNodeSlotsOffset + 4 * s)], node[static_cast<size_t>(s)]);
  }
  put16(&out[out.size() - kTotalSizeBytes], static_cast<uint16_t>(out.size()));
}

bool decode_node(int index, int slots, std::span<const char> in, TrieNode* node) {
  // Both marks are compared before a slot is stored, so on false *node keeps what it held.
  if (in[kNodeTagOffset] != node_tag(index) ||
      get16(&in[in.size() - kTotalSizeBytes]) != static_cast<uint16_t>(in.size())) {
    return false;
  }
  // Entries from slots on keep their old values, so a reused node must be read only below the
  // index's slot count.
  for (int s = 0; s < slots; ++s) {
    (*node)[static_cast<size_t>(s)] = get32(&in[static_cast<size_t>(kNodeSlotsOffset + 4 * s)]);
  }
  return true;
}

}  // namespace rf
