// Record operations: rf_add, rf_find, rf_find_from and rf_next, built from
// the key steps and the trie steps.
#include "recfile/records.h"

#include <algorithm>
#include <cstring>

#include "recfile/frame.h"
#include "recfile/keys.h"
#include "recfile/trie.h"

namespace rf {

std::vector<char> record_fill(const char* data, int length) {
  const char* bytes = static_cast<const char*>(data);
  if (length >= cur->min_record_length) return std::vector<char>(bytes, bytes + length);
  std::vector<char> filled(static_cast<size_t>(cur->min_record_length), 0);
  std::memcpy(filled.data(), bytes, static_cast<size_t>(length));
  int stored = std::max(length, cur->min_fill_length);
  if (filled[static_cast<size_t>(stored - 1)] != 0) ++stored;
  filled.resize(static_cast<size_t>(stored), 0);
  return filled;
}

bool check_unique(std::span<const char> data, int base) {
  const int32_t kept_position = cur->current_position;
  const int kept_index = cur->current_index;
  bool unique = true;
  for (int i = 0; i < cur->index_count && unique; ++i) {
    lookup_positions[i].node = 0;
    select_index(i);
    const int found = lookup_key(build_key(data));
    if (found < 0) unique = false;
    if (found > 0) {
      rf_errno = base + i;
      unique = false;
    }
  }
  cur->current_position = kept_position;
  select_index(kept_index);
  return unique;
}

namespace {

// Enters the record at current_position into every index, each from where
// check_unique's lookup stopped; the current index comes last, so that the
// traversal position ends on the new record's slot there.
bool insert_all_keys(std::span<const char> data) {
  const int current = cur->current_index;
  for (int i = 0; i < cur->index_count; ++i) {
    if (i == current) continue;
    select_index(i);
    if (!insert_key(build_key(data), InsertMode::kResume)) {
      select_index(current);
      return false;
    }
  }
  select_index(current);
  return insert_key(build_key(data), InsertMode::kResume);
}

int add_record(int handle, const void* data, int length) {
  if (length < 1) return fail(RF_BAD_LENGTH);
  if (!select_handle(handle) || !check_writable()) return 0;
  if (length > max_data_length()) return fail(RF_BAD_LENGTH);
  const std::vector<char> filled = record_fill(static_cast<const char*>(data), length);
  if (!check_unique(filled, RF_DUPLICATE_ADD)) {
    cur->current_position = 0;
    return 0;
  }
  cur->current_position = cur->end_position;
  cur->status = 0;
  cur->back_link = 0;
  cur->forward_link = 0;
  became_current_record();
  if (!write_element(filled) || !insert_all_keys(filled)) {
    cur->current_position = 0;
    return 0;
  }
  return 1;
}

int find_key(int handle, std::span<char> buffer, bool exact,
             std::initializer_list<const char*> keys) {
  if (!select_handle(handle)) return 0;
  bool incomplete = false;
  const Key search = build_key(keys, &incomplete);
  if (incomplete && exact) return fail(RF_BAD_ARGUMENT);
  const Walk w = descend(search);
  if (w == Walk::kError) return 0;
  if (w == Walk::kFound) {
    became_current_record();
    const int length = read_element(buffer);
    if (length == 0) return 0;
    if (cur->status & RF_STATUS_ITEM) return fail(RF_READ_ERROR);
    const int order = compare_keys(
        search, build_key(std::span<const char>(buffer.data(), static_cast<size_t>(length))));
    if (order == 0 || (!exact && order < 0)) return length;
  }
  if (exact) return fail(RF_NOT_FOUND);
  return step_in_key_order(buffer, RF_END_OF_INDEX);
}

int next_record(int handle, std::span<char> buffer) {
  if (!select_handle(handle)) return 0;
  if (cur->current_position > 0) {
    if (cur->step_state == 2) --cur->current_symbol;
  } else {
    cur->current_node = root_reference();
    cur->current_symbol = 0;
  }
  return step_in_key_order(buffer, RF_END_OF_INDEX);
}

}  // namespace
}  // namespace rf

int rf_add(int handle, const void* data, int length) {
  return rf::guarded([&] { return rf::add_record(handle, data, length); });
}

int rf_find(int handle, std::span<char> buffer, std::initializer_list<const char*> keys) {
  return rf::guarded([&] { return rf::find_key(handle, buffer, true, keys); });
}

int rf_find_from(int handle, std::span<char> buffer, std::initializer_list<const char*> keys) {
  return rf::guarded([&] { return rf::find_key(handle, buffer, false, keys); });
}

int rf_next(int handle, std::span<char> buffer) {
  return rf::guarded([&] { return rf::next_record(handle, buffer); });
}
