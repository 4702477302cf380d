// The trie index. A node has one slot per symbol of its index's alphabet; a
// slot is empty, holds minus the position of a child node, or holds the
// position of the one record whose key takes that path. A record sits in the
// shallowest node whose path is its own. Keys are never stored: a record met
// on a walk is confirmed by building its key again from its data.
#include "recfile/trie.h"

#include <vector>

namespace rf {

// Counts the entries in slots 1 to S - 1, stopping at the second; *first
// receives the slot of the first one.
int Trie::count_entries(const TrieNode& node, int* first) const {
  int count = 0;
  for (int s = 1; s < def_.slots && count < 2; ++s) {
    if (node[static_cast<size_t>(s)] != 0) {
      if (count == 0) *first = s;
      ++count;
    }
  }
  return count;
}

// The slot from 1 upward that links to child, or 0 when none does or more
// than one does: a node is linked from one slot only, and a second link to
// it would send a walk through the same subtree again and again.
int Trie::slot_of_child(const TrieNode& node, int32_t child) const {
  int found = 0;
  for (int s = 1; s < def_.slots; ++s) {
    if (node[static_cast<size_t>(s)] == child) {
      if (found != 0) return 0;
      found = s;
    }
  }
  return found;
}

// Moves down to a child: loads it and checks that its parent link names the
// node the walk came from, so a damaged link can never lead a walk around
// in a circle.
int Trie::read_child(int32_t parent, int32_t child, TrieNode* node) {
  if (read(child, node) != RF_OK || (*node)[0] != parent) return RF_READ_ERROR;
  return RF_OK;
}

// The most node-to-node moves a step in key order can need in a sound file:
// down and up once through every node the file can hold (the smallest node
// is a digits node).
int64_t Trie::step_budget() const {
  return 2 * (static_cast<int64_t>(f_.end_position) / node_size(RF_ALPHABET_DIGITS)) + 8;
}

int Trie::descend(const Key& key, Descent* out) {
  TrieNode node;
  SlotRef at{def_.root_reference(), 0};
  if (read(at.node, &node) != RF_OK) return RF_READ_ERROR;
  for (int d = 0; d < def_.key_length; ++d) {
    at.symbol = key_symbol(def_, key, d);
    const int32_t v = node[static_cast<size_t>(at.symbol)];
    if (v < 0) {
      if (read_child(at.node, v, &node) != RF_OK) return RF_READ_ERROR;
      at.node = v;
      continue;
    }
    if (v > 0 && !plausible_element(f_, v)) return RF_READ_ERROR;
    *out = {v > 0 ? Walk::kFound : Walk::kNotFound, at, d, v};
    return RF_OK;
  }
  // Keys of an index differ before their end, so a walk never runs out.
  return RF_READ_ERROR;
}

int Trie::read_record_key(int32_t pos, Key* key) {
  ElementHeader header;
  std::vector<char> data;
  if (read_element_at(f_, pos, &header, &data) != RF_OK) return RF_READ_ERROR;
  if (header.is_item()) return RF_READ_ERROR;  // an index leads to records only
  *key = build_key(def_, data);
  return RF_OK;
}

int Trie::lookup(const Key& key, Descent* out, int* length) {
  *length = 0;
  if (const int code = descend(key, out); code != RF_OK) return code;
  if (out->walk == Walk::kNotFound) return RF_OK;
  ElementHeader header;
  std::vector<char> data;
  if (read_element_at(f_, out->record, &header, &data) != RF_OK || header.is_item()) {
    return RF_READ_ERROR;
  }
  if (compare_keys(def_, key, build_key(def_, data)) == 0) *length = header.data_length;
  return RF_OK;
}

int Trie::insert(const Key& key, int32_t record, const Descent* resume, SlotRef* at) {
  TrieNode node;
  int32_t ref = 0;
  int d = 0;
  int s = 0;
  if (resume == nullptr) {
    ref = def_.root_reference();
    if (read(ref, &node) != RF_OK) return RF_READ_ERROR;
    for (;; ++d) {
      if (d >= def_.key_length) return RF_READ_ERROR;
      s = key_symbol(def_, key, d);
      const int32_t v = node[static_cast<size_t>(s)];
      if (v >= 0) break;
      if (read_child(ref, v, &node) != RF_OK) return RF_READ_ERROR;
      ref = v;
    }
  } else {
    ref = resume->slot.node;
    s = resume->slot.symbol;
    d = resume->depth;
    if (read(ref, &node) != RF_OK) return RF_READ_ERROR;
  }

  const int32_t v = node[static_cast<size_t>(s)];
  if (v == 0) {
    node[static_cast<size_t>(s)] = record;
    if (const int code = write(ref, node); code != RF_OK) return code;
    *at = {ref, s};
    return RF_OK;
  }
  if (v < 0 || !plausible_element(f_, v)) return RF_READ_ERROR;

  // Push-down: the slot holds a record R that shares the new key's path so
  // far. A chain of new nodes carries both keys down to the first symbol
  // where they part. The new nodes go to the end of the file in order, and
  // only then is the existing node rewritten to link to the first of them.
  Key r;
  if (read_record_key(v, &r) != RF_OK) return RF_READ_ERROR;
  const int size = def_.node_bytes();
  std::vector<TrieNode> work{node};
  std::vector<int32_t> refs{ref};
  int last_symbol = 0;
  for (;; ++d) {
    if (d >= def_.key_length) return RF_READ_ERROR;  // equal keys: not ours to insert
    const int tr = key_symbol(def_, r, d);
    const int tk = key_symbol(def_, key, d);
    if (tr != tk) {
      work.back()[static_cast<size_t>(tr)] = v;
      work.back()[static_cast<size_t>(tk)] = record;
      last_symbol = tk;
      break;
    }
    const int64_t child_pos =
        static_cast<int64_t>(f_.end_position) + static_cast<int64_t>(size) * (work.size() - 1);
    if (child_pos + size > kMaxFileSize) return RF_WRITE_ERROR;
    const auto child = -static_cast<int32_t>(child_pos);
    work.back()[static_cast<size_t>(tr)] = child;
    TrieNode fresh{};
    fresh[0] = refs.back();
    work.push_back(fresh);
    refs.push_back(child);
  }
  for (size_t i = 1; i < work.size(); ++i) {
    if (const int code = write(refs[i], work[i]); code != RF_OK) return code;
  }
  if (const int code = write(refs[0], work[0]); code != RF_OK) return code;
  f_.cache = {refs.back(), index_, work.back()};
  *at = {refs.back(), last_symbol};
  return RF_OK;
}

int Trie::locate(const Key& key, int32_t record, bool* found, SlotRef* slot) {
  Descent d;
  if (const int code = descend(key, &d); code != RF_OK) return code;
  *found = d.walk == Walk::kFound && d.record == record;
  *slot = d.slot;
  return RF_OK;
}

int Trie::remove(SlotRef slot, SlotRef* at, StepHint* hint) {
  *hint = StepHint::kNone;
  TrieNode node;
  if (read(slot.node, &node) != RF_OK) return RF_READ_ERROR;
  node[static_cast<size_t>(slot.symbol)] = 0;
  *at = slot;
  int first = 0;
  const int count = node[0] == 0 ? 0 : count_entries(node, &first);
  const int32_t e = count > 0 ? node[static_cast<size_t>(first)] : 0;
  if (node[0] == 0 || count != 1 || e < 0) return write(slot.node, node);
  const StepHint moved = first > slot.symbol ? StepHint::kMovedUpAfter : StepHint::kMovedUpBefore;

  // Collapse: the record left alone moves up to where its node was linked,
  // and on up while it is alone in a node that is not a root.
  SlotRef up = slot;
  for (int steps = 0;; ++steps) {
    if (steps > def_.key_length) return RF_READ_ERROR;
    const int32_t child = up.node;
    up.node = node[0];
    if (read(up.node, &node) != RF_OK) return RF_READ_ERROR;
    up.symbol = slot_of_child(node, child);
    if (up.symbol == 0) return RF_READ_ERROR;
    node[static_cast<size_t>(up.symbol)] = e;
    int ignored = 0;
    if (count_entries(node, &ignored) == 1 && node[0] != 0) continue;
    break;
  }
  if (const int code = write(up.node, node); code != RF_OK) return code;
  *at = up;
  *hint = moved;
  return RF_OK;
}

int Trie::repoint(SlotRef slot, int32_t record) {
  TrieNode node;
  if (read(slot.node, &node) != RF_OK) return RF_READ_ERROR;
  node[static_cast<size_t>(slot.symbol)] = record;
  return write(slot.node, node);
}

int Trie::step(SlotRef* at, int32_t* record) {
  SlotRef pos = *at;
  TrieNode node;
  if (read(pos.node, &node) != RF_OK) return RF_READ_ERROR;
  int64_t budget = step_budget();
  const int32_t root = def_.root_reference();
  for (;;) {
    ++pos.symbol;
    if (pos.symbol >= def_.slots) {
      if (pos.node == root) return RF_END_OF_INDEX;
      const int32_t child = pos.node;
      if (--budget < 0 || node[0] >= 0) return RF_READ_ERROR;
      pos.node = node[0];
      if (read(pos.node, &node) != RF_OK) return RF_READ_ERROR;
      pos.symbol = slot_of_child(node, child);
      if (pos.symbol == 0) return RF_READ_ERROR;
      continue;
    }
    const int32_t v = node[static_cast<size_t>(pos.symbol)];
    if (v > 0) {
      *at = pos;
      *record = v;
      return RF_OK;
    }
    if (v < 0) {
      if (--budget < 0 || read_child(pos.node, v, &node) != RF_OK) return RF_READ_ERROR;
      pos = {v, 0};
    }
  }
}

}  // namespace rf
