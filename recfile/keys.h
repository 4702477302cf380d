// Keys: the four alphabets that map key bytes to symbols (a symbol is also
// a slot number in a trie node), building an index's key from record data
// or from a search's strings, and key order.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "recfile/format.h"

namespace rf {

using Key = std::vector<char>;

// The symbol of byte under the alphabet.
int symbol_of(int alphabet, unsigned char byte);

// The symbol of key byte d under the index's alphabet.
inline int key_symbol(const IndexDefinition& index, const Key& key, int d) {
  return symbol_of(index.alphabet, static_cast<unsigned char>(key[static_cast<size_t>(d)]));
}

// The index's key built from record data: each key part's bytes from its
// offset, at most its length, up to the first NUL; a part shorter than its
// length leaves one NUL behind it and the next part follows at once. Bytes
// past the end of data count as NUL.
Key build_key(const IndexDefinition& index, std::span<const char> data);

// The index's key built from a search's strings, one per key part. A
// missing string (the list ends early, or a null) stops the building: the
// key is then incomplete and *incomplete is set; the rest of it is NUL.
Key build_key(const IndexDefinition& index, std::initializer_list<const char*> strings,
              bool* incomplete);

// Compares two keys of the index: negative when a orders before b, 0 when
// equal, positive after; the value is the symbol difference at the first
// place where the symbols differ.
int compare_keys(const IndexDefinition& index, const Key& a, const Key& b);

// The record fill lengths over the key parts of all indexes:
// min_record_length, the greatest offset + length, and min_fill_length, the
// greatest offset + 1; each at least 1.
struct FillLengths {
  int min_record_length = 1;
  int min_fill_length = 1;
};
FillLengths compute_min_lengths(const std::vector<IndexDefinition>& indexes);

}  // namespace rf
