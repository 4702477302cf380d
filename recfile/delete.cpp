// Delete of a record or item. Nothing is erased: an item is linked out of
// its chain and marked; a record leaves every index and is marked together
// with all its items.
#include <vector>

#include "recfile/chain.h"
#include "recfile/frame.h"
#include "recfile/keys.h"
#include "recfile/trie.h"

namespace rf {
namespace {

// Removes the record at current_position from every index, the current
// index last. Its keys are built from the record as stored, and a slot is
// emptied only when it holds this record's position.
bool remove_from_indexes() {
  const int32_t record = cur->current_position;
  ElementHeader header;
  std::vector<char> data;
  if (!read_element_at(record, &header, &data)) return false;
  std::vector<Key> keys;
  const bool built = each_index_current_last([&](int i) {
    select_index(i);
    keys.push_back(build_key(data));
    return true;
  });
  size_t next = 0;
  return built && each_index_current_last([&](int i) {
           select_index(i);
           const Walk w = locate_record_key(keys[next++], record);
           return w == Walk::kFound ? remove_key_slot() : w == Walk::kNotFound;
         });
}

int delete_element(int handle) {
  if (!check_modifiable(handle)) return 0;
  const bool is_item = cur->status & RF_STATUS_ITEM;
  // A record leaves its indexes before it is marked, so no index ever
  // leads to a deleted record.
  if (!is_item && !remove_from_indexes()) return 0;
  cur->status = static_cast<uint8_t>(cur->status | RF_STATUS_DELETED);
  if (!unlink_element(RF_STATUS_DELETED | RF_STATUS_ITEM)) {
    if (is_item) cur->status = static_cast<uint8_t>(cur->status & ~RF_STATUS_DELETED);
    return 0;
  }
  return 1;
}

}  // namespace
}  // namespace rf

int rf_delete(int handle, std::span<const char> /*image*/) {
  return rf::guarded([&] { return rf::delete_element(handle); });
}
