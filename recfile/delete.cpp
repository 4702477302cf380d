// Delete of a record or item. Nothing is erased: an item is linked out of
// its chain and marked; a record leaves every index and is marked together
// with all its items. Everything the change follows (the element as stored,
// its chain, the index slots that hold it) is read and checked first, so a
// refused delete writes nothing.
#include <vector>

#include "recfile/chain.h"
#include "recfile/handles.h"
#include "recfile/records.h"

namespace rf {
namespace {

constexpr uint8_t kDeletedItem = RF_STATUS_DELETED | RF_STATUS_ITEM;

Outcome delete_item(Cursor& c, const ElementHeader& stored) {
  OpenFile& f = *c.file;
  const int32_t here = c.position;
  const int32_t back = stored.back_link;
  const int32_t next = stored.forward_link;
  // An item always follows the element before it.
  if (f.layout.chains() && back == 0) return failed(RF_READ_ERROR);
  if (const int code = check_neighbours(f, here, back, next); code != RF_OK) return failed(code);
  // The chain closes over the item before it is marked; the item keeps its
  // own links, so a walk standing on it still goes on.
  c.wrote = true;
  int code = RF_OK;
  if (f.layout.chains()) {
    code = overwrite_word32(f, back + kForwardLinkOffset, next);
    if (code == RF_OK && next != 0) code = overwrite_word32(f, next + kBackLinkOffset, back);
  }
  const auto status = static_cast<uint8_t>(stored.status | RF_STATUS_DELETED);
  if (code == RF_OK) code = overwrite_byte(f, here, status);
  if (code != RF_OK) return failed(code);
  c.element = stored;
  c.element.status = status;
  return succeeded(1);
}

Outcome delete_record(Cursor& c, const ElementHeader& stored, const std::vector<char>& data) {
  OpenFile& f = *c.file;
  const int32_t record = c.position;
  // The slot that holds the record in each index; an index whose walk by
  // the record's key ends elsewhere does not hold it and is left alone.
  const std::vector<Key> keys = keys_of(f, data);
  std::vector<SlotRef> slots(keys.size());
  std::vector<bool> held(keys.size(), false);
  for (int i = 0; i < f.index_count(); ++i) {
    const auto k = static_cast<size_t>(i);
    bool found = false;
    const int code = Trie(f, i).locate(keys[k], record, &found, &slots[k]);
    if (code != RF_OK) return failed(code);
    held[k] = found;
  }
  // A record is the head of its chain: nothing links before it.
  if (stored.back_link != 0) return failed(RF_READ_ERROR);
  std::vector<int32_t> items;
  if (const int code = collect_chain(f, record, stored.forward_link, &items); code != RF_OK) {
    return failed(code);
  }

  // The record leaves its indexes before it is marked, so no index ever
  // leads to a deleted record; the current index comes last, and the
  // traversal position ends where its removal left it.
  c.wrote = true;
  c.hint = StepHint::kNone;
  int code = each_index_current_last(f, c.index, [&](int i) {
    const auto k = static_cast<size_t>(i);
    if (!held[k]) return RF_OK;
    SlotRef at;
    StepHint hint = StepHint::kNone;
    const int removed = Trie(f, i).remove(slots[k], &at, &hint);
    if (removed == RF_OK && i == c.index) {
      c.at = at;
      c.hint = hint;
    }
    return removed;
  });
  // The removal is made durable before the mark: however few of the
  // unflushed writes a power loss leaves, no index leads to a deleted record.
  if (code == RF_OK) code = flush(f);
  const auto status = static_cast<uint8_t>(stored.status | RF_STATUS_DELETED);
  if (code == RF_OK) code = overwrite_byte(f, record, status);
  c.element = stored;
  c.element.status = status;
  for (const int32_t item : items) {
    if (code == RF_OK) code = overwrite_byte(f, item, kDeletedItem);
  }
  return code == RF_OK ? succeeded(1) : failed(code);
}

Outcome delete_element(Cursor& c) {
  if (const int code = check_modifiable(c); code != RF_OK) return failed(code);
  // The element as stored now: another handle may have changed its links
  // or deleted it since this handle read it.
  ElementHeader stored;
  std::vector<char> data;
  if (const int code = read_element_at(*c.file, c.position, &stored, &data); code != RF_OK) {
    return failed(code);
  }
  if (stored.is_deleted()) {
    c.element = stored;
    return failed(RF_DELETED);
  }
  if (stored.status & RF_STATUS_PROTECTED) return failed(RF_PROTECTED);
  if (stored.is_item()) return delete_item(c, stored);
  return delete_record(c, stored, data);
}

}  // namespace
}  // namespace rf

int rf_delete(int handle, std::span<const char> /*image*/) {
  return rf::run(handle, [&](rf::Cursor& c) { return rf::delete_element(c); });
}
