// Record steps shared by adding and rewriting: the record fill, the
// duplicate check over every index, and making a record found through an
// index the current element.
#pragma once

#include <span>
#include <vector>

#include "recfile/handles.h"
#include "recfile/trie.h"

namespace rf {

// The record data as stored: data shorter than min_record_length is copied
// into NUL bytes and stored with the larger of its length and
// min_fill_length, plus one NUL when the last byte within that is not NUL, so
// it reaches the first byte of every key part and then ends in a NUL.
std::vector<char> record_fill(const OpenFile& f, const char* data, int length);

// The keys of a record in every index, index 0 first.
std::vector<Key> keys_of(const OpenFile& f, std::span<const char> data);

// Looks each key up in its index, index 0 first. base + i when index i
// already holds an equal key (no further index is looked at), or the error
// of a failed lookup. *stops receives where each walk stopped.
[[nodiscard]] int check_unique(OpenFile& f, const std::vector<Key>& keys, int base,
                               std::vector<Descent>* stops);

// Runs fn(i) for every index, the current one last (so that the traversal
// position ends in it), until one fails; returns RF_OK or that failure.
template <typename Fn>
int each_index_current_last(const OpenFile& f, int current, Fn fn) {
  for (int i = 0; i < f.index_count(); ++i) {
    if (i == current) continue;
    if (const int code = fn(i); code != RF_OK) return code;
  }
  return fn(current);
}

}  // namespace rf
