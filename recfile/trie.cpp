// The trie index. A node has one slot per symbol of its index's alphabet; a
// slot is empty, holds minus the position of a child node, or holds the
// position of the one record whose key takes that path. A record sits in the
// shallowest node whose path is its own. Keys are never stored: a record met
// on a walk is confirmed by building its key again from its data.
#include "recfile/trie.h"

#include <array>
#include <vector>

#include "recfile/frame.h"

namespace rf {

LookupPosition lookup_positions[RF_MAX_INDEXES];
OldKeyPosition old_key_positions[RF_MAX_INDEXES];

namespace {

// The working node, shared by the whole library, and the one-node cache:
// which node of which open file the working node holds as it is on disk.
TrieNode g_node{};
const RfControl* g_cache_file = nullptr;
int32_t g_cache_ref = 0;

void set_cache(int32_t ref) {
  g_cache_file = cur;
  g_cache_ref = ref;
}
void drop_cache() { g_cache_file = nullptr; }

int symbol_at(const Key& key, int d) {
  return char_to_symbol(static_cast<unsigned char>(key[static_cast<size_t>(d)]));
}

// Counts the entries in slots 1 to S - 1, stopping at the second; *first
// receives the slot of the first one.
int count_entries(int* first) {
  int count = 0;
  for (int s = 1; s < slots() && count < 2; ++s) {
    if (g_node[static_cast<size_t>(s)] != 0) {
      if (count == 0) *first = s;
      ++count;
    }
  }
  return count;
}

// The slot from 1 upward that links to child, or 0 when none does or more
// than one does: a node is linked from one slot only, and a second link to
// it would send a walk through the same subtree again and again.
int slot_of_child(int32_t child) {
  int found = 0;
  for (int s = 1; s < slots(); ++s) {
    if (g_node[static_cast<size_t>(s)] == child) {
      if (found != 0) return 0;
      found = s;
    }
  }
  return found;
}

// Moves down from the node in hand to its child: loads it and checks that
// its parent link names the node the walk came from, so a damaged link can
// never lead a walk around in a circle.
bool read_child(int32_t child) {
  const int32_t parent = cur->current_node;
  cur->current_node = child;
  if (!read_node()) return false;
  if (g_node[0] != parent) return fail(RF_READ_ERROR);
  return true;
}

// The most node-to-node moves a step in key order can need in a sound file:
// down and up once through every node the file can hold (the smallest node
// is a digits node).
int64_t step_budget() {
  return 2 * (static_cast<int64_t>(cur->end_position) / node_size(RF_ALPHABET_DIGITS)) + 8;
}

}  // namespace

int slots() { return slot_count(cur->alphabet); }

int32_t root_reference() {
  return -static_cast<int32_t>(cur->descriptors[static_cast<size_t>(3 * cur->current_index)]);
}

int32_t& node_slot(int s) { return g_node[static_cast<size_t>(s)]; }

void forget_node_cache(const RfControl* file) {
  if (g_cache_file == file) drop_cache();
}

bool read_node() {
  if (g_cache_file == cur && g_cache_ref == cur->current_node) return true;
  drop_cache();
  const int s_count = slots();
  const int size = 4 * s_count + 3;
  const int64_t pos = -static_cast<int64_t>(cur->current_node);
  if (pos < kHeaderSize || pos + size > cur->end_position) return fail(RF_READ_ERROR);
  char bytes[4 * kMaxSlots + 3];
  if (!read_bytes(pos, std::span<char>(bytes, static_cast<size_t>(size)))) return false;
  // A link that leads to anything but a node of this index is damage.
  if (bytes[0] != static_cast<char>('0' + cur->current_index) || get16(&bytes[size - 2]) != size) {
    return fail(RF_READ_ERROR);
  }
  for (int s = 0; s < s_count; ++s) g_node[static_cast<size_t>(s)] = get32(&bytes[1 + 4 * s]);
  set_cache(cur->current_node);
  return true;
}

bool write_node() {
  const int s_count = slots();
  const int size = 4 * s_count + 3;
  const int64_t pos = -static_cast<int64_t>(cur->current_node);
  drop_cache();
  char bytes[4 * kMaxSlots + 3];
  bytes[0] = static_cast<char>('0' + cur->current_index);
  for (int s = 0; s < s_count; ++s) put32(&bytes[1 + 4 * s], g_node[static_cast<size_t>(s)]);
  bool ok;
  if (pos == cur->end_position) {
    put16(&bytes[size - 2], static_cast<uint16_t>(size));
    ok = append_bytes(std::span<const char>(bytes, static_cast<size_t>(size)));
  } else if (pos < kHeaderSize || pos + size > cur->end_position) {
    ok = fail(RF_READ_ERROR);
  } else {
    ok = write_bytes(pos, std::span<const char>(bytes, static_cast<size_t>(size - 2)));
  }
  if (ok) set_cache(cur->current_node);
  return ok;
}

Walk descend(const Key& key) {
  cur->step_state = 0;
  cur->current_node = root_reference();
  if (!read_node()) return Walk::kError;
  Walk result = Walk::kError;
  int d = 0;
  for (; d < cur->key_length; ++d) {
    const int s = symbol_at(key, d);
    cur->current_symbol = s;
    const int32_t v = g_node[static_cast<size_t>(s)];
    if (v == 0) {
      result = Walk::kNotFound;
      break;
    }
    if (v < 0) {
      if (!read_child(v)) return Walk::kError;
      continue;
    }
    if (!plausible_element(v)) {
      rf_errno = RF_READ_ERROR;
      return Walk::kError;
    }
    cur->current_position = v;
    result = Walk::kFound;
    break;
  }
  if (d == cur->key_length) {
    // Keys of an index differ before their end, so a walk never runs out.
    rf_errno = RF_READ_ERROR;
    return Walk::kError;
  }
  lookup_positions[cur->current_index] = {cur->current_node, cur->current_symbol, d};
  return result;
}

bool read_record_key(int32_t pos, Key* key) {
  ElementHeader header;
  std::vector<char> data;
  if (!read_element_at(pos, &header, &data)) return false;
  if (header.status & RF_STATUS_ITEM) return fail(RF_READ_ERROR);  // an index leads to records only
  *key = build_key(data);
  return true;
}

int lookup_key(const Key& key) {
  const Walk w = descend(key);
  if (w == Walk::kError) return -1;
  if (w == Walk::kNotFound) return 0;
  ElementHeader header;
  std::vector<char> data;
  if (!read_element_at(cur->current_position, &header, &data)) return -1;
  if (header.status & RF_STATUS_ITEM) {
    rf_errno = RF_READ_ERROR;
    return -1;
  }
  return compare_keys(key, build_key(data)) == 0 ? header.data_length : 0;
}

bool insert_key(const Key& key, InsertMode mode) {
  cur->step_state = 0;
  int d = 0;
  int s = 0;
  if (mode == InsertMode::kFresh) {
    cur->current_node = root_reference();
    if (!read_node()) return false;
    for (;; ++d) {
      if (d >= cur->key_length) return fail(RF_READ_ERROR);
      s = symbol_at(key, d);
      const int32_t v = g_node[static_cast<size_t>(s)];
      if (v >= 0) break;
      if (!read_child(v)) return false;
    }
  } else {
    const LookupPosition& lp = lookup_positions[cur->current_index];
    cur->current_node = lp.node;
    s = lp.symbol;
    d = lp.depth;
    if (!read_node()) return false;
  }

  const int32_t v = g_node[static_cast<size_t>(s)];
  if (v == 0) {
    g_node[static_cast<size_t>(s)] = cur->current_position;
    cur->current_symbol = s;
    return write_node();
  }
  if (v < 0 || !plausible_element(v)) return fail(RF_READ_ERROR);

  // Push-down: the slot holds a record R that shares the new key's path so
  // far. A chain of new nodes carries both keys down to the first symbol
  // where they part. The new nodes go to the end of the file in order, and
  // only then is the existing node rewritten to link to the first of them.
  Key r;
  if (!read_record_key(v, &r)) return false;
  const int size = node_size(cur->alphabet);
  std::vector<TrieNode> work{g_node};
  std::vector<int32_t> refs{cur->current_node};
  int last_symbol = 0;
  for (;; ++d) {
    if (d >= cur->key_length) return fail(RF_READ_ERROR);  // equal keys: not ours to insert
    const int tr = symbol_at(r, d);
    const int tk = symbol_at(key, d);
    if (tr != tk) {
      work.back()[static_cast<size_t>(tr)] = v;
      work.back()[static_cast<size_t>(tk)] = cur->current_position;
      last_symbol = tk;
      break;
    }
    const int64_t child_pos =
        static_cast<int64_t>(cur->end_position) + static_cast<int64_t>(size) * (work.size() - 1);
    if (child_pos + size > kMaxFileSize) return fail(RF_WRITE_ERROR);
    const int32_t child = -static_cast<int32_t>(child_pos);
    work.back()[static_cast<size_t>(tr)] = child;
    TrieNode fresh{};
    fresh[0] = refs.back();
    work.push_back(fresh);
    refs.push_back(child);
  }
  for (size_t i = 1; i < work.size(); ++i) {
    g_node = work[i];
    cur->current_node = refs[i];
    if (!write_node()) return false;
  }
  g_node = work[0];
  cur->current_node = refs[0];
  if (!write_node()) return false;
  g_node = work.back();
  cur->current_node = refs.back();
  cur->current_symbol = last_symbol;
  set_cache(cur->current_node);
  return true;
}

Walk locate_record_key(const Key& key, int32_t position) {
  cur->current_node = root_reference();
  if (!read_node()) return Walk::kError;
  for (int d = 0; d < cur->key_length; ++d) {
    const int s = symbol_at(key, d);
    cur->current_symbol = s;
    const int32_t v = g_node[static_cast<size_t>(s)];
    if (v == 0) return Walk::kNotFound;
    if (v > 0) return v == position ? Walk::kFound : Walk::kNotFound;
    if (!read_child(v)) return Walk::kError;
  }
  rf_errno = RF_READ_ERROR;
  return Walk::kError;
}

bool remove_key_slot() {
  cur->step_state = 0;
  g_node[static_cast<size_t>(cur->current_symbol)] = 0;
  drop_cache();  // the working node now differs from the disk
  if (g_node[0] == 0) return write_node();

  int first = 0;
  const int count = count_entries(&first);
  const int32_t e = count > 0 ? g_node[static_cast<size_t>(first)] : 0;
  if (count != 1 || e < 0) return write_node();
  const int mark = first > cur->current_symbol ? 2 : 1;

  // Collapse: the record left alone moves up to where its node was linked,
  // and on up while it is alone in a node that is not a root.
  for (int up = 0;; ++up) {
    if (up > cur->key_length) return fail(RF_READ_ERROR);
    const int32_t child = cur->current_node;
    cur->current_node = g_node[0];
    if (!read_node()) return false;
    const int s = slot_of_child(child);
    if (s == 0) return fail(RF_READ_ERROR);
    cur->current_symbol = s;
    g_node[static_cast<size_t>(s)] = e;
    drop_cache();
    int ignored = 0;
    if (count_entries(&ignored) == 1 && g_node[0] != 0) continue;
    break;
  }
  cur->step_state = mark;
  return write_node();
}

bool remove_old_key(int i) {
  select_index(i);
  const OldKeyPosition saved = old_key_positions[i];
  if (saved.node == 0) return true;
  old_key_positions[i] = {};
  cur->current_node = saved.node;
  cur->current_symbol = saved.symbol;
  return read_node() && remove_key_slot();
}

bool update_index_entry(int i, const Key& new_key, bool key_changed, bool moved) {
  select_index(i);
  const OldKeyPosition saved = old_key_positions[i];
  if (saved.node == 0) return true;
  cur->current_node = saved.node;
  cur->current_symbol = saved.symbol;
  if (!read_node()) return false;
  if (key_changed) return remove_key_slot() && insert_key(new_key, InsertMode::kFresh);
  if (!moved) return true;
  g_node[static_cast<size_t>(saved.symbol)] = cur->current_position;
  return write_node();
}

int step_in_key_order(std::span<char> buffer, int error_code) {
  const int32_t kept_node = cur->current_node;
  const int kept_symbol = cur->current_symbol;
  cur->step_state = 0;
  if (!read_node()) return 0;
  int64_t budget = step_budget();
  const int32_t root = root_reference();
  for (;;) {
    ++cur->current_symbol;
    if (cur->current_symbol >= slots()) {
      if (cur->current_node == root) {
        cur->current_node = kept_node;
        cur->current_symbol = kept_symbol;
        return fail(error_code);
      }
      const int32_t child = cur->current_node;
      if (--budget < 0 || g_node[0] >= 0) return fail(RF_READ_ERROR);
      cur->current_node = g_node[0];
      if (!read_node()) return 0;
      cur->current_symbol = slot_of_child(child);
      if (cur->current_symbol == 0) return fail(RF_READ_ERROR);
      continue;
    }
    const int32_t v = g_node[static_cast<size_t>(cur->current_symbol)];
    if (v > 0) {
      cur->current_position = v;
      became_current_record();
      const int length = read_element(buffer);
      if (length > 0 && (cur->status & RF_STATUS_ITEM)) return fail(RF_READ_ERROR);
      return length;
    }
    if (v < 0) {
      if (--budget < 0 || !read_child(v)) return fail(RF_READ_ERROR);
      cur->current_symbol = 0;
    }
  }
}

}  // namespace rf
