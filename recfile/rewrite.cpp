// Rewrite of a record or item. New data that fits the element's room (its
// data and slack) is written in place; otherwise a new copy is appended, the
// chain re-pointed to it and the old copy marked deleted. A record's indexes
// are checked and prepared before anything is written, so a refused rewrite
// leaves the file as it was.
#include <algorithm>
#include <vector>

#include "recfile/chain.h"
#include "recfile/frame.h"
#include "recfile/keys.h"
#include "recfile/records.h"
#include "recfile/trie.h"

namespace rf {
namespace {

// For each index, from the highest down: refuses a new key that another
// record holds, and saves the slot that holds the record under its old key
// where the index must change. The current index's slot is always saved, so
// that the traversal position can name the record afterwards.
bool prepare_indexes(const std::vector<char>& old_data, const std::vector<char>& fresh, bool moves,
                     std::vector<Key>* new_keys, std::vector<bool>* changed) {
  const int32_t record = cur->current_position;
  const int current = cur->current_index;
  for (int i = cur->index_count - 1; i >= 0; --i) {
    select_index(i);
    (*new_keys)[static_cast<size_t>(i)] = build_key(fresh);
    const Key old_key = build_key(old_data);
    lookup_positions[i] = {};
    old_key_positions[i] = {};
    const bool differs = compare_keys((*new_keys)[static_cast<size_t>(i)], old_key) != 0;
    (*changed)[static_cast<size_t>(i)] = differs;
    if (differs) {
      const int found = lookup_key((*new_keys)[static_cast<size_t>(i)]);
      if (found < 0) return false;
      if (found > 0) return fail(RF_DUPLICATE_REWRITE + i);
    }
    if (!differs && !moves && i != current) continue;
    const Walk w = locate_record_key(old_key, record);
    if (w != Walk::kFound) return fail(RF_READ_ERROR);  // the index does not hold the record
    old_key_positions[i] = {cur->current_node, cur->current_symbol};
  }
  return true;
}

int rewrite(int handle, const void* data, int length) {
  if (length < 1) return fail(RF_BAD_LENGTH);
  if (!check_modifiable(handle)) return 0;
  if (length > max_data_length()) return fail(RF_BAD_LENGTH);
  const bool is_record = !(cur->status & RF_STATUS_ITEM);
  const char* bytes = static_cast<const char*>(data);
  const std::vector<char> fresh =
      is_record ? record_fill(bytes, length) : std::vector<char>(bytes, bytes + length);
  const int new_length = static_cast<int>(fresh.size());

  const int32_t c = cur->current_position;
  ElementHeader old;
  std::vector<char> old_data;
  if (!read_element_at(c, &old, is_record ? &old_data : nullptr)) return 0;
  const bool moves = old.data_length + old.slack_length < new_length;

  std::vector<Key> new_keys(static_cast<size_t>(cur->index_count));
  std::vector<bool> changed(static_cast<size_t>(cur->index_count), false);
  if (is_record) {
    const int kept_index = cur->current_index;
    const int32_t kept_node = cur->current_node;
    const int kept_symbol = cur->current_symbol;
    const bool ok = prepare_indexes(old_data, fresh, moves, &new_keys, &changed);
    select_index(kept_index);
    cur->current_position = c;
    cur->current_node = kept_node;
    cur->current_symbol = kept_symbol;
    if (!ok) return 0;
  }

  // A key that changes in place leaves its old slot before the data
  // changes, so no index ever leads to the record under another key.
  if (is_record && !moves && !each_index_current_last([&](int i) {
        return !changed[static_cast<size_t>(i)] || remove_old_key(i);
      })) {
    return 0;
  }

  const int h = cur->chain_header_size;
  if (!moves) {
    // One write carries the length words and the data together.
    const bool same_length = new_length == old.data_length;
    std::vector<char> out(4 + fresh.size());
    put16(&out[0], static_cast<uint16_t>(new_length));
    put16(&out[2], static_cast<uint16_t>(old.slack_length + old.data_length - new_length));
    std::copy(fresh.begin(), fresh.end(), out.begin() + 4);
    const std::span<const char> bytes_out = std::span<const char>(out).subspan(same_length ? 4 : 0);
    if (!write_bytes(static_cast<int64_t>(c) + 1 + h + (same_length ? 4 : 0), bytes_out)) return 0;
  } else {
    // The new copy first, then the links to it; the old copy is marked
    // deleted last, when nothing leads to it any more.
    cur->status = static_cast<uint8_t>(old.status & ~RF_STATUS_DELETED);
    cur->back_link = old.back_link;
    cur->forward_link = old.forward_link;
    cur->current_position = cur->end_position;
    if (!write_element(fresh)) {
      cur->current_position = c;
      return 0;
    }
    if (!repoint_chain(c, cur->current_position)) return 0;
  }

  if (is_record && !each_index_current_last([&](int i) {
        const Key& key = new_keys[static_cast<size_t>(i)];
        if (changed[static_cast<size_t>(i)] && !moves) {
          select_index(i);
          return insert_key(key, InsertMode::kFresh);
        }
        return update_index_entry(i, key, changed[static_cast<size_t>(i)], moves);
      })) {
    return 0;
  }

  if (moves) {
    const char mark = static_cast<char>(old.status | RF_STATUS_DELETED);
    if (!write_bytes(c, std::span<const char>(&mark, 1))) return 0;
  }
  return new_length;
}

}  // namespace
}  // namespace rf

int rf_rewrite(int handle, const void* data, int length) {
  return rf::guarded([&] { return rf::rewrite(handle, data, length); });
}
