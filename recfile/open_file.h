// The state of an open record file and of each handle on it. An OpenFile
// belongs to all handles of one file in this program: its File, its parsed
// index definitions, where the next byte is appended, how far the file is
// known durable, its node cache and its read window. A Cursor belongs to one
// handle: the current index, the traversal position, the current element and what a removal left
// for the next step. This file also holds the checked reads and writes through which every other
// step reaches the file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/env.h"
#include "recfile/format.h"
#include "recfile/read_window.h"

namespace rf {

// A node as it is on disk.
struct NodeCache {
  int32_t reference = 0;  // 0: empty
  int index = -1;
  TrieNode node{};
};

struct OpenFile {
  std::string name;      // as opened, ".fil" included
  std::string identity;  // the path it was found under: handles share by it
  std::unique_ptr<talm::File> file;
  ElementLayout layout;
  std::vector<IndexDefinition> indexes;
  int min_record_length = 1;  // greatest offset + length of any key part
  int min_fill_length = 1;    // greatest offset + 1 of any key part
  int32_t first_element = 0;  // right after the last root node
  int32_t end_position = 0;   // where the next element or node is appended
  // Every byte below it is on the disk for good: the file's size at open, or
  // its end at the latest flush.
  int32_t durable_end = 0;
  bool unflushed = false;                       // written to since the latest flush
  NodeCache cache;                              // the node other than a root last read or written
  std::array<NodeCache, RF_MAX_INDEXES> roots;  // each index's root, once read
  ReadWindow window;                            // bytes near the latest reads

  // Forgets every node and byte held, so the next read of each is from the
  // disk.
  void forget_held() {
    cache = {};
    roots = {};
    window.forget();
  }

  int index_count() const { return static_cast<int>(indexes.size()); }
  const IndexDefinition& index(int i) const { return indexes[static_cast<size_t>(i)]; }
};

// What a removal from the trie leaves for the next step in key order: the
// record that moved up into the traversal slot orders before or after the
// removed key. After it, the slot is to be looked at again.
enum class StepHint { kNone, kMovedUpBefore, kMovedUpAfter };

// A slot of a trie node: the node's reference (minus its position) and a
// symbol.
struct SlotRef {
  int32_t node = 0;
  int symbol = 0;
};

struct Cursor {
  std::shared_ptr<OpenFile> file;
  // A handle opened while another handle had the file open keeps a File of
  // its own, which holds the file's lock for it; reads and writes go
  // through the shared one.
  std::unique_ptr<talm::File> lock_holder;
  bool writable = false;
  bool wrote = false;  // this handle changed the file since its open
  int index = 0;       // the index key operations use
  SlotRef at;          // the traversal position in that index
  StepHint hint = StepHint::kNone;
  int32_t position = 0;     // of the current element; 0 when there is none
  ElementHeader element;    // its status and links as last read or written
  int64_t chain_steps = 0;  // items stepped since a record became current
};

// --- Checked file access ------------------------------------------------------
// Each returns RF_OK or the code of its failure.

// Reads exactly out.size() bytes at pos: else RF_READ_ERROR. A read that
// lies below end_position is served through the read window.
[[nodiscard]] int read_bytes(OpenFile& f, int64_t pos, std::span<char> out);

// Writes data at pos, which lies inside the file: else RF_WRITE_ERROR.
// Before a byte that is already durable is overwritten, every appended byte
// is flushed, so no link on the disk ever leads to bytes that a power loss
// could take back. Bytes appended since the latest flush are overwritten
// without one: a power loss takes them and what they hold together.
[[nodiscard]] int overwrite(OpenFile& f, int64_t pos, std::span<const char> data);
[[nodiscard]] int overwrite_word32(OpenFile& f, int64_t pos, int32_t value);
[[nodiscard]] int overwrite_byte(OpenFile& f, int64_t pos, uint8_t value);

// Makes every write so far durable when there was one since the latest
// flush: else RF_WRITE_ERROR.
[[nodiscard]] int flush(OpenFile& f);

// Appends bytes at end_position and grows it: else RF_WRITE_ERROR, also when
// the file would pass 2^31 - 1 bytes.
[[nodiscard]] int append(OpenFile& f, std::span<const char> bytes);

// Whether pos can be the start of an element: past the root nodes and with
// room for the smallest element before the end.
bool plausible_element(const OpenFile& f, int32_t pos);

// Reads and checks the element at pos: its header and, when data is not
// null, its data. RF_READ_ERROR when it cannot be read, its status is not an
// element's, its data_length is below 1 or it does not end inside the file.
[[nodiscard]] int read_element_at(OpenFile& f, int32_t pos, ElementHeader* header,
                                  std::vector<char>* data);

// Reads the element at pos with its data into buffer; *length receives the
// data length. RF_READ_ERROR also when the data is longer than buffer
// (nothing is copied then). The header is delivered as far as it was read.
[[nodiscard]] int read_element_into(OpenFile& f, int32_t pos, std::span<char> buffer,
                                    ElementHeader* header, int* length);
// Like read_element_into, but data shows the element's data where it lies:
// in the read window when it holds them, else read into buffer.
[[nodiscard]] int view_element(OpenFile& f, int32_t pos, std::span<char> buffer,
                               ElementHeader* header, std::span<const char>* data);

// Loads node reference of index into node, from the cache when it holds it:
// RF_READ_ERROR when the reference does not lead to a node of that index
// inside the file.
[[nodiscard]] int read_node(OpenFile& f, int index, int32_t reference, TrieNode* node);
// Writes node as node reference of index: tag and slots in place, or, when
// it lies at end_position, appended with its total size.
[[nodiscard]] int write_node(OpenFile& f, int index, int32_t reference, const TrieNode& node);

}  // namespace rf
