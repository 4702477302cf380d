// RecordImage: a record file read whole into memory and decoded without the
// record file library, so that a damaged file can be looked at from every
// side: its header and descriptors, any node or element at any position,
// and the run of nodes and elements that an append-only file is made of.
// The checker and the salvage of TALMADM both stand on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recfile/format.h"

namespace talm::admin {

// One thing found wrong, and where in the file (-1: the file as a whole).
struct Problem {
  int64_t position = -1;
  std::string text;
};

// One index as its descriptor and key parts describe it.
using IndexLayout = rf::IndexDefinition;

// One element as stored.
struct Element {
  int32_t position = 0;
  uint8_t status = 0;
  int32_t back_link = 0;
  int32_t forward_link = 0;
  int data_length = 0;
  int slack_length = 0;
  int total_size = 0;
  std::string data;

  bool is_item() const { return (status & 0x02) != 0; }
  bool is_deleted() const { return (status & 0x80) != 0; }
};

// One trie node as stored: slot 0 the parent link, slot s symbol s.
struct Node {
  int32_t position = 0;
  int index = 0;
  std::vector<int32_t> slots;
};

class RecordImage {
 public:
  // Decodes the header and the descriptor area of bytes. Whatever is wrong
  // with them goes to problems(); layout_ok() says whether the indexes and
  // the place of the first element are known well enough to go on.
  explicit RecordImage(std::string bytes);

  const std::string& bytes() const { return bytes_; }
  int64_t size() const { return static_cast<int64_t>(bytes_.size()); }
  bool layout_ok() const { return layout_ok_; }
  bool chains() const { return chain_header_ == 8; }
  int chain_header_size() const { return chain_header_; }
  const std::vector<IndexLayout>& indexes() const { return indexes_; }
  int32_t first_element() const { return first_element_; }
  const std::vector<Problem>& problems() const { return problems_; }

  // The element at pos, or nullopt with *why set when no sound element
  // lies there: before the first element, outside the file, an unknown
  // status, a data length below 1, a size word that disagrees.
  // The data is copied only when with_data is set. Without check_size the
  // size word at the element's end is not looked at (the library never
  // reads it), so a salvage can still take an element whose word is hit.
  std::optional<Element> element_at(int64_t pos, std::string* why = nullptr, bool with_data = true,
                                    bool check_size = true) const;
  // The node of index at pos, or nullopt with *why set: outside the file,
  // a tag or size word that is not that of a node of the index.
  std::optional<Node> node_at(int64_t pos, int index, std::string* why = nullptr) const;

  // The key of record data in the index: each part's bytes from its offset,
  // at most its length, up to the first NUL; a short part leaves one NUL
  // behind it; the rest is NUL.
  std::string key_of(const IndexLayout& index, std::string_view data) const;
  // The symbol of a key byte under the index's alphabet.
  static int symbol(const IndexLayout& index, unsigned char byte);

  // One piece of the file after the root nodes, in file order.
  struct Piece {
    int64_t position = 0;
    int64_t size = 0;
    enum Kind { kNode, kElement, kUnreadable } kind = kUnreadable;
  };
  // Cuts the file from the first element to its end into nodes and
  // elements by their size words. Where that fails the bytes up to the next
  // position at which a sound node or element begins form one unreadable
  // piece.
  std::vector<Piece> pieces() const;

 private:
  void decode_layout();
  void problem(int64_t position, std::string text) {
    problems_.push_back({position, std::move(text)});
  }

  std::string bytes_;
  bool layout_ok_ = false;
  int chain_header_ = 0;
  std::vector<IndexLayout> indexes_;
  int32_t first_element_ = 0;
  std::vector<Problem> problems_;
};

// Little-endian words of bytes at pos; the caller has checked the room.
inline uint16_t word16(const std::string& bytes, int64_t pos) {
  return rf::get16(bytes.data() + pos);
}
inline int32_t word32(const std::string& bytes, int64_t pos) {
  return rf::get32(bytes.data() + pos);
}

}  // namespace talm::admin
