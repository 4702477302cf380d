// Rewrite of a record or item. New data that fits the element's room (its
// data and slack) is written in place; otherwise a new copy is appended, the
// chain re-pointed to it and the old copy marked deleted. Everything the
// change follows (the element as stored, its chain neighbours, a record's
// index slots and the uniqueness of its new keys) is checked before the
// first write, so a refused rewrite leaves the file as it was.
#include <algorithm>
#include <vector>

#include "recfile/chain.h"
#include "recfile/handles.h"
#include "recfile/records.h"

namespace rf {
namespace {

// What a record's rewrite does to one index.
struct IndexChange {
  Key new_key;
  bool key_changed = false;
  bool saved = false;  // slot holds the record under its old key
  SlotRef slot;
};

// For each index, from the highest down: refuses a new key that another
// record holds, and saves the slot that holds the record under its old key
// where the index must change. The current index's slot is always saved, so
// that the traversal position can name the record afterwards.
int prepare_indexes(Cursor& c, const std::vector<char>& old_data, const std::vector<char>& fresh,
                    bool moves, std::vector<IndexChange>* changes) {
  OpenFile& f = *c.file;
  changes->assign(f.indexes.size(), IndexChange{});
  for (int i = f.index_count() - 1; i >= 0; --i) {
    IndexChange& ch = (*changes)[static_cast<size_t>(i)];
    Trie trie(f, i);
    ch.new_key = build_key(trie.definition(), fresh);
    const Key old_key = build_key(trie.definition(), old_data);
    ch.key_changed = compare_keys(trie.definition(), ch.new_key, old_key) != 0;
    if (ch.key_changed) {
      Descent d;
      int found = 0;
      if (const int code = trie.lookup(ch.new_key, &d, &found); code != RF_OK) return code;
      if (found > 0) return RF_DUPLICATE_REWRITE + i;
    }
    if (!ch.key_changed && !moves && i != c.index) continue;
    bool held = false;
    if (const int code = trie.locate(old_key, c.position, &held, &ch.slot); code != RF_OK) {
      return code;
    }
    if (!held) return RF_READ_ERROR;  // the index does not hold the record
    ch.saved = true;
  }
  return RF_OK;
}

// Brings index i up to date for the record now at record: a changed key
// leaves its old slot (unless that was done before the data changed in
// place) and goes in from the root; an unchanged key of a moved record has
// its slot pointed at the new copy.
int update_index(Cursor& c, int i, IndexChange& ch, bool old_slot_removed, bool moved,
                 int32_t record) {
  if (!ch.saved) return RF_OK;
  Trie trie(*c.file, i);
  SlotRef at = ch.slot;
  if (ch.key_changed) {
    if (!old_slot_removed) {
      StepHint ignored = StepHint::kNone;
      if (const int code = trie.remove(ch.slot, &at, &ignored); code != RF_OK) return code;
    }
    if (const int code = trie.insert(ch.new_key, record, nullptr, &at); code != RF_OK) return code;
  } else if (moved) {
    if (const int code = trie.repoint(ch.slot, record); code != RF_OK) return code;
  }
  if (i == c.index) c.at = at;
  return RF_OK;
}

Outcome rewrite(Cursor& c, const void* data, int length) {
  if (const int code = check_modifiable(c); code != RF_OK) return failed(code);
  OpenFile& f = *c.file;
  if (length > f.layout.max_data_length()) return failed(RF_BAD_LENGTH);
  const int32_t here = c.position;
  // The element as stored now: another handle may have changed its links
  // or deleted it since this handle read it.
  ElementHeader old;
  std::vector<char> old_data;
  if (const int code = read_element_at(f, here, &old, &old_data); code != RF_OK) {
    return failed(code);
  }
  if (old.is_deleted()) {
    c.element = old;
    return failed(RF_DELETED);
  }
  if (old.status & RF_STATUS_PROTECTED) return failed(RF_PROTECTED);
  const bool is_record = !old.is_item();
  const char* bytes = static_cast<const char*>(data);
  const std::vector<char> fresh =
      is_record ? record_fill(f, bytes, length) : std::vector<char>(bytes, bytes + length);
  const int new_length = static_cast<int>(fresh.size());
  if (new_length > f.layout.max_data_length()) return failed(RF_BAD_LENGTH);
  const bool moves = old.data_length + old.slack_length < new_length;

  std::vector<IndexChange> changes;
  if (is_record) {
    if (const int code = prepare_indexes(c, old_data, fresh, moves, &changes); code != RF_OK) {
      return failed(code);
    }
  }
  if (moves) {
    if (const int code = check_neighbours(f, here, old.back_link, old.forward_link);
        code != RF_OK) {
      return failed(code);
    }
  }

  c.wrote = true;
  c.hint = StepHint::kNone;
  int32_t record = here;
  if (!moves) {
    // A key that changes in place leaves its old slot before the data
    // changes, so no index ever leads to the record under another key.
    if (is_record) {
      const int code = each_index_current_last(f, c.index, [&](int i) {
        IndexChange& ch = changes[static_cast<size_t>(i)];
        if (!ch.key_changed || !ch.saved) return RF_OK;
        StepHint ignored = StepHint::kNone;
        SlotRef at;
        return Trie(f, i).remove(ch.slot, &at, &ignored);
      });
      if (code != RF_OK) return failed(code);
    }
    // One write carries the length words and the data together; when the
    // length stays, only the data.
    const bool same_length = new_length == old.data_length;
    const std::array<char, kLengthWordsBytes> lengths =
        encode_lengths(new_length, old.slack_length + old.data_length - new_length);
    std::vector<char> out(lengths.begin(), lengths.end());
    out.insert(out.end(), fresh.begin(), fresh.end());
    const size_t skip = same_length ? kLengthWordsBytes : 0;
    const int code = overwrite(f, static_cast<int64_t>(here) + f.layout.data_length_offset() + skip,
                               std::span<const char>(out).subspan(skip));
    if (code != RF_OK) return failed(code);
    c.element.data_length = new_length;
    c.element.slack_length = old.slack_length + old.data_length - new_length;
  } else {
    // The new copy first, then the links to it; the old copy is marked
    // deleted last, when nothing leads to it any more.
    ElementHeader copy = old;
    copy.data_length = new_length;
    copy.slack_length = 0;
    record = f.end_position;
    if (const int code = append(f, encode_element(f.layout, copy, fresh)); code != RF_OK) {
      return failed(code);
    }
    c.position = record;
    c.element = copy;
    if (const int code = repoint_neighbours(f, old.back_link, old.forward_link, record);
        code != RF_OK) {
      return failed(code);
    }
  }

  if (is_record) {
    const int code = each_index_current_last(f, c.index, [&](int i) {
      return update_index(c, i, changes[static_cast<size_t>(i)], !moves, moves, record);
    });
    if (code != RF_OK) return failed(code);
  }
  if (moves) {
    // The links to the new copy are made durable before the old copy is
    // marked: however few of the unflushed writes a power loss leaves,
    // nothing leads to a deleted copy.
    int code = flush(f);
    if (code == RF_OK) {
      code = overwrite_byte(f, here, static_cast<uint8_t>(old.status | RF_STATUS_DELETED));
    }
    if (code != RF_OK) return failed(code);
  }
  return succeeded(new_length);
}

}  // namespace
}  // namespace rf

int rf_rewrite(int handle, const void* data, int length) {
  if (length < 1) return rf::finish(rf::failed(RF_BAD_LENGTH));
  return rf::run(handle, [&](rf::Cursor& c) { return rf::rewrite(c, data, length); });
}
