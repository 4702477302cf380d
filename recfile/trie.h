// The trie index: walking down by a key, exact lookup, insertion with
// push-down, removal with collapse, and stepping from record to record in
// key order. A Trie is one index of one open file; every step takes the
// slots it starts from and returns where it ended, so nothing is kept
// between calls but the file's node cache.
#pragma once

#include <cstdint>

#include "recfile/keys.h"
#include "recfile/open_file.h"

namespace rf {

enum class Walk { kNotFound, kFound };

// Where a walk down by a key stopped: the slot, the depth of its node, and
// the record that the slot holds when the walk reached one.
struct Descent {
  Walk walk = Walk::kNotFound;
  SlotRef slot;
  int depth = 0;
  int32_t record = 0;
};

class Trie {
 public:
  Trie(OpenFile& file, int index) : f_(file), index_(index), def_(file.index(index)) {}

  const IndexDefinition& definition() const { return def_; }
  SlotRef before_first() const { return {def_.root_reference(), 0}; }

  // Walks down by key to the slot where the key's path ends or meets a
  // record (not yet confirmed by its key).
  [[nodiscard]] int descend(const Key& key, Descent* out);

  // Exact lookup: *length receives the data length of the record whose key
  // equals key, or 0 when there is none; *out where the walk stopped.
  [[nodiscard]] int lookup(const Key& key, Descent* out, int* length);

  // The key of the record at pos as stored.
  [[nodiscard]] int read_record_key(int32_t pos, Key* key);

  // Puts record into the index under key. With resume, the walk starts
  // where a descent by the same key stopped; else from the root. New nodes
  // are appended before the existing node that links to them is rewritten,
  // so a crash leaves at worst unreachable nodes. *at receives the record's
  // slot.
  [[nodiscard]] int insert(const Key& key, int32_t record, const Descent* resume, SlotRef* at);

  // Walks from the root by key to the slot that holds record; *found is
  // false when the walk ends elsewhere.
  [[nodiscard]] int locate(const Key& key, int32_t record, bool* found, SlotRef* slot);

  // Empties slot and collapses a node left holding a single record: the
  // record moves up to where the node was linked, as far as it goes. *at
  // receives the emptied slot, or the slot that received the moved record;
  // *hint whether that record orders before or after the removed key.
  [[nodiscard]] int remove(SlotRef slot, SlotRef* at, StepHint* hint);

  // Points slot at record (the record moved to a new copy).
  [[nodiscard]] int repoint(SlotRef slot, int32_t record);

  // Moves *at forward to the next slot in key order that holds a record and
  // delivers that record's position. RF_END_OF_INDEX leaves *at unchanged.
  [[nodiscard]] int step(SlotRef* at, int32_t* record);

 private:
  int read(int32_t reference, TrieNode* node) { return read_node(f_, index_, reference, node); }
  int write(int32_t reference, const TrieNode& node) {
    return write_node(f_, index_, reference, node);
  }
  int read_child(int32_t parent, int32_t child, TrieNode* node);
  int slot_of_child(const TrieNode& node, int32_t child) const;
  int count_entries(const TrieNode& node, int* first) const;
  int64_t step_budget() const;

  OpenFile& f_;
  int index_;
  const IndexDefinition& def_;
};

}  // namespace rf
