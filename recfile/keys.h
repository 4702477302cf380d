// Keys: the four alphabets that map key bytes to symbols (a symbol is also
// a slot number in a trie node), the current index's key parts, building a
// key from record data or from a search's strings, and key order.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "recfile/control.h"

namespace rf {

using Key = std::vector<char>;

// One key part: up to length bytes of the record's data from offset on.
struct RfKeyPart {
  int length = 0;
  int offset = 0;
};

// The description of one index, as rf_create takes it: the alphabet (0 to
// 3, which fixes the node size) and the key parts in order. On disk it is
// the index's descriptor and key parts in the descriptor area.
struct RfIndexSpec {
  int alphabet = 0;
  std::vector<RfKeyPart> parts;
};

// Makes index the current index of the current file: sets current_index,
// alphabet, key_length and first_part. The number is not checked; the
// library passes only numbers below index_count.
void select_index(int index);

// Runs fn for every index, the current one last (so the traversal position
// ends in it), and selects the current index again.
template <typename Fn>
inline bool each_index_current_last(Fn fn) {
  const int current = cur->current_index;
  bool ok = true;
  for (int pass = 0; pass < 2 && ok; ++pass) {
    for (int i = 0; i < cur->index_count && ok; ++i) {
      if ((pass == 0) == (i == current)) continue;
      ok = fn(i);
    }
  }
  select_index(current);
  return ok;
}

// Sets min_record_length (greatest offset + length of any key part) and
// min_fill_length (greatest offset + 1), each at least 1.
void compute_min_lengths();

// The symbol of byte under the current index's alphabet.
int char_to_symbol(unsigned char byte);
// The symbol of byte under the given alphabet.
int symbol_of(int alphabet, unsigned char byte);

// The key of the current index built from record data: each key part's
// bytes from its offset, at most its length, up to the first NUL; a part
// shorter than its length leaves one NUL behind it and the next part follows
// at once. Bytes past the end of data count as NUL.
Key build_key(std::span<const char> data);

// The key built from a search's strings, one per key part. A missing string
// (the list ends early, or a null) stops the building: the key is then
// incomplete and *incomplete is set; the rest of it is NUL.
Key build_key(std::initializer_list<const char*> strings, bool* incomplete);

// Compares two keys of the current index: negative when a orders before b,
// 0 when equal, positive after; the value is the symbol difference at the
// first place where the symbols differ.
int compare_keys(const Key& a, const Key& b);

}  // namespace rf
