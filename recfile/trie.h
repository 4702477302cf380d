// The trie index: nodes on disk, the shared working node and its one-node
// cache, walking down by a key, exact lookup, insertion with push-down,
// removal with collapse, re-pointing after a rewrite, and stepping from
// record to record in key order. Every step works on the current file and
// its current index.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "recfile/control.h"
#include "recfile/keys.h"

namespace rf {

// A trie node as the library holds it: its slots, slot 0 the parent link
// (0 in a root node) and slot s the entry for symbol s. On disk a node is
// its tag ("0" plus the index number), the slots as 32-bit little-endian
// words, and its total size, 4 x slots + 3.
constexpr int kMaxSlots = 99;
using TrieNode = std::array<int32_t, kMaxSlots>;

// Where the latest descend in an index stopped.
struct LookupPosition {
  int32_t node = 0;
  int symbol = 0;
  int depth = 0;
};
// The slot that holds a rewritten record under its old key; node 0 means
// that the index needs no change.
struct OldKeyPosition {
  int32_t node = 0;
  int symbol = 0;
};
extern LookupPosition lookup_positions[RF_MAX_INDEXES];
extern OldKeyPosition old_key_positions[RF_MAX_INDEXES];

// Slot count of the current index's nodes.
int slots();
// Node reference of the current index's root node.
int32_t root_reference();

// The working node's slot s (0 is the parent link).
int32_t& node_slot(int s);

// Loads node current_node into the working node, unless the cache already
// names it. False with RF_READ_ERROR when the reference does not lead to a
// node of the current index inside the file.
bool read_node();
// Writes the working node as node current_node: tag and slots in place, or,
// when it lies at end_position, appended with its total size. False with
// RF_WRITE_ERROR.
bool write_node();
// Forgets the cached node when it belongs to file (called by rf_close).
void forget_node_cache(const RfControl* file);

enum class Walk { kNotFound, kFound, kError };

// Walks the current index down by key. Leaves the traversal position on the
// slot where the walk stopped and records it in lookup_positions; when the
// walk reaches a record, that record's position becomes current_position
// (not yet confirmed by its key). Clears step_state. kError: a damaged node.
Walk descend(const Key& key);

// Exact lookup: the data length of the record whose key equals key, 0 when
// there is none, or -1 on an error (rf_errno set). Changes the traversal
// position and, when the walk reaches a record, current_position.
int lookup_key(const Key& key);

// The key, in the current index, of the record at pos as stored.
bool read_record_key(int32_t pos, Key* key);

enum class InsertMode { kFresh, kResume };

// Puts the record at current_position into the current index under key.
// kFresh walks from the root; kResume starts where the latest descend in
// this index stopped (a descend by the same key). New nodes are appended
// before the existing node that links to them is rewritten, so a crash
// leaves at worst unreachable nodes. Afterwards the traversal position names
// the record's slot. Clears step_state. False with rf_errno set.
bool insert_key(const Key& key, InsertMode mode);

// Walks the current index from its root by key to the slot that holds the
// record at position, without touching lookup_positions or current_position.
// kFound leaves the traversal position on that slot with its node loaded;
// kNotFound when the walk ends elsewhere.
Walk locate_record_key(const Key& key, int32_t position);

// Empties the slot at the traversal position (its node loaded) and collapses
// a node left holding a single record: the record moves up to where the
// node was linked, as far as it goes. The traversal position then names the
// emptied slot, or the slot that received the moved record; step_state
// says whether that record orders after (2) or before (1) the removed key.
bool remove_key_slot();

// Empties the slot that old_key_positions saved for index i, and clears the
// entry: the first half of a key change, done before the record's data
// changes in place.
bool remove_old_key(int i);

// Brings index i up to date for the record at current_position that
// rf_rewrite has just written, from its old_key_positions entry.
bool update_index_entry(int i, const Key& new_key, bool key_changed, bool moved);

// Moves the traversal position to the next slot in key order that holds a
// record, makes that record current and reads it into buffer. Returns its
// data length; at the end of the index 0 with error_code, the traversal
// position unchanged; 0 with RF_READ_ERROR on a damaged file.
int step_in_key_order(std::span<char> buffer, int error_code);

}  // namespace rf
