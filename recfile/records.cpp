// Record operations: rf_add, rf_find, rf_find_from and rf_next, built from
// the key steps and the trie steps.
#include "recfile/records.h"

#include <algorithm>
#include <cstring>

namespace rf {

std::vector<char> record_fill(const OpenFile& f, const char* data, int length) {
  if (length >= f.min_record_length) return std::vector<char>(data, data + length);
  std::vector<char> filled(static_cast<size_t>(f.min_record_length), 0);
  std::memcpy(filled.data(), data, static_cast<size_t>(length));
  int stored = std::max(length, f.min_fill_length);
  if (filled[static_cast<size_t>(stored - 1)] != 0) ++stored;
  filled.resize(static_cast<size_t>(stored), 0);
  return filled;
}

std::vector<Key> keys_of(const OpenFile& f, std::span<const char> data) {
  std::vector<Key> keys;
  keys.reserve(f.indexes.size());
  for (const IndexDefinition& d : f.indexes) keys.push_back(build_key(d, data));
  return keys;
}

int check_unique(OpenFile& f, const std::vector<Key>& keys, int base, std::vector<Descent>* stops) {
  stops->assign(keys.size(), Descent{});
  for (int i = 0; i < f.index_count(); ++i) {
    int found = 0;
    const int code =
        Trie(f, i).lookup(keys[static_cast<size_t>(i)], &(*stops)[static_cast<size_t>(i)], &found);
    if (code != RF_OK) return code;
    if (found > 0) return base + i;
  }
  return RF_OK;
}

namespace {

// Makes the record at pos, reached through an index, the current element
// and reads it into buffer.
Outcome deliver_record(Cursor& c, int32_t pos, std::span<char> buffer) {
  c.position = pos;
  c.chain_steps = 0;
  ElementHeader header;
  int length = 0;
  const int code = read_element_into(*c.file, pos, buffer, &header, &length);
  c.element = header;
  if (code != RF_OK) return failed(code);
  if (header.is_item()) return failed(RF_READ_ERROR);  // an index leads to records only
  return succeeded(length);
}

// Moves the traversal position to the next record in key order and
// delivers it. At the end of the index the position stays.
Outcome step_in_key_order(Cursor& c, std::span<char> buffer) {
  c.hint = StepHint::kNone;
  SlotRef at = c.at;
  int32_t record = 0;
  if (const int code = Trie(*c.file, c.index).step(&at, &record); code != RF_OK) {
    return failed(code);
  }
  c.at = at;
  return deliver_record(c, record, buffer);
}

Outcome add_record(Cursor& c, const void* data, int length) {
  if (const int code = check_writable(c); code != RF_OK) return failed(code);
  OpenFile& f = *c.file;
  if (length > f.layout.max_data_length()) return failed(RF_BAD_LENGTH);
  const std::vector<char> filled = record_fill(f, static_cast<const char*>(data), length);
  // A key part that lies far out in the record can fill it past what an
  // element holds.
  if (static_cast<int>(filled.size()) > f.layout.max_data_length()) return failed(RF_BAD_LENGTH);
  const std::vector<Key> keys = keys_of(f, filled);
  c.hint = StepHint::kNone;
  std::vector<Descent> stops;
  if (const int code = check_unique(f, keys, RF_DUPLICATE_ADD, &stops); code != RF_OK) {
    c.position = 0;
    return failed(code);
  }
  const int32_t pos = f.end_position;
  const ElementHeader header{kStatusRecord, 0, 0, static_cast<int>(filled.size()), 0};
  c.wrote = true;
  c.position = 0;
  if (const int code = append(f, encode_element(f.layout, header, filled)); code != RF_OK) {
    return failed(code);
  }
  // Each index from where its lookup stopped; the current one last, so that
  // the traversal position ends on the new record's slot there.
  const int code = each_index_current_last(f, c.index, [&](int i) {
    SlotRef at;
    const auto k = static_cast<size_t>(i);
    const int inserted = Trie(f, i).insert(keys[k], pos, &stops[k], &at);
    if (inserted == RF_OK && i == c.index) c.at = at;
    return inserted;
  });
  if (code != RF_OK) return failed(code);
  c.position = pos;
  c.element = header;
  c.chain_steps = 0;
  return succeeded(1);
}

Outcome find_key(Cursor& c, std::span<char> buffer, bool exact,
                 std::initializer_list<const char*> keys) {
  Trie trie(*c.file, c.index);
  bool incomplete = false;
  const Key search = build_key(trie.definition(), keys, &incomplete);
  if (incomplete && exact) return failed(RF_BAD_ARGUMENT);
  c.hint = StepHint::kNone;
  Descent d;
  if (const int code = trie.descend(search, &d); code != RF_OK) return failed(code);
  c.at = d.slot;
  if (d.walk == Walk::kFound) {
    const Outcome got = deliver_record(c, d.record, buffer);
    if (got.value == 0) return got;
    const Key found = build_key(
        trie.definition(), std::span<const char>(buffer.data(), static_cast<size_t>(got.value)));
    const int order = compare_keys(trie.definition(), search, found);
    if (order == 0 || (!exact && order < 0)) return got;
  }
  if (exact) return failed(RF_NOT_FOUND);
  return step_in_key_order(c, buffer);
}

Outcome next_record(Cursor& c, std::span<char> buffer) {
  if (c.position > 0) {
    // A removal moved a record after the removed key up into the slot:
    // look at that slot again.
    if (c.hint == StepHint::kMovedUpAfter) --c.at.symbol;
  } else {
    c.at = Trie(*c.file, c.index).before_first();
  }
  return step_in_key_order(c, buffer);
}

}  // namespace
}  // namespace rf

int rf_add(int handle, const void* data, int length) {
  if (length < 1) return rf::finish(rf::failed(RF_BAD_LENGTH));
  return rf::run(handle, [&](rf::Cursor& c) { return rf::add_record(c, data, length); });
}

int rf_find(int handle, std::span<char> buffer, std::initializer_list<const char*> keys) {
  return rf::run(handle, [&](rf::Cursor& c) { return rf::find_key(c, buffer, true, keys); });
}

int rf_find_from(int handle, std::span<char> buffer, std::initializer_list<const char*> keys) {
  return rf::run(handle, [&](rf::Cursor& c) { return rf::find_key(c, buffer, false, keys); });
}

int rf_next(int handle, std::span<char> buffer) {
  return rf::run(handle, [&](rf::Cursor& c) { return rf::next_record(c, buffer); });
}
