// Item chains: rf_add_item, rf_next_item, rf_each_item and the chain steps that
// deleting and rewriting share. The items of a record form a doubly linked list
// that starts at the record: the record's forward_link leads to the first item,
// each item's back_link to the element before it.
#include <cstring>

#include "recfile/chain.h"
#include "recfile/handles.h"

namespace rf {
namespace {

// The status and both links of the element at pos.
int read_links(OpenFile& f, int32_t pos, ElementHeader* out) {
  if (!plausible_element(f, pos)) return RF_READ_ERROR;
  char b[kLinksEnd];
  if (read_bytes(f, pos, b) != RF_OK) return RF_READ_ERROR;
  out->status = static_cast<uint8_t>(b[kStatusOffset]);
  out->back_link = get32(&b[kBackLinkOffset]);
  out->forward_link = get32(&b[kForwardLinkOffset]);
  return RF_OK;
}

// With more than one handle on the file, another one may have changed the
// current element since this handle read it: its status and links are
// taken from the disk again.
int refresh_current(Cursor& c) {
  if (c.file.use_count() < 2) return RF_OK;
  ElementHeader now;
  if (read_element_at(*c.file, c.position, &now, nullptr) != RF_OK) return RF_READ_ERROR;
  c.element = now;
  return RF_OK;
}

Outcome add_item(Cursor& c, const void* data, int length) {
  if (const int code = check_current(c); code != RF_OK) return failed(code);
  OpenFile& f = *c.file;
  if (!f.layout.chains()) return failed(RF_NO_CHAINS);
  if (const int code = check_writable(c); code != RF_OK) return failed(code);
  if (length < 1 || length > f.layout.max_data_length()) return failed(RF_BAD_LENGTH);
  if (const int code = refresh_current(c); code != RF_OK) return failed(code);
  if (c.element.is_deleted()) return failed(RF_DELETED);
  const int32_t here = c.position;
  const int32_t next = c.element.forward_link;
  const int32_t end = f.end_position;
  // The item after the current one must link back to it, or the chain is
  // damaged and nothing is written into it.
  if (next != 0) {
    if (const int code = check_item_follows(f, next, here); code != RF_OK) return failed(code);
  }
  // The item is appended before anything links to it, so a crash leaves at
  // worst an unreachable item.
  const ElementHeader item{RF_STATUS_ITEM, here, next, length, 0};
  const char* bytes = static_cast<const char*>(data);
  c.wrote = true;
  int code = append(
      f, encode_element(f.layout, item, std::span<const char>(bytes, static_cast<size_t>(length))));
  if (code == RF_OK && next != 0) code = overwrite_word32(f, next + kBackLinkOffset, end);
  if (code == RF_OK) code = overwrite_word32(f, here + kForwardLinkOffset, end);
  if (code != RF_OK) return failed(code);
  c.position = end;
  c.element = item;
  return succeeded(1);
}

// Whether steps items from a record pass chain_limit(f), without the
// division: steps > end / d + 1 exactly when (steps - 1) * d > end.
bool past_chain_limit(const OpenFile& f, int64_t steps) {
  return (steps - 1) * (f.layout.chain_header_size + 8) > static_cast<int64_t>(f.end_position);
}

// Moves to the item after the current element, as rf_next_item does; data
// shows the item's bytes, in the read window or in buffer.
Outcome step_item(Cursor& c, std::span<char> buffer, std::span<const char>* data) {
  *data = {};
  OpenFile& f = *c.file;
  if (!f.layout.chains()) return failed(RF_NO_CHAINS);
  if (c.position <= 0) return failed(RF_NO_CURRENT);
  if (const int code = refresh_current(c); code != RF_OK) return failed(code);
  if (c.element.is_deleted() && c.element.back_link == 0) return failed(RF_DELETED);
  const int32_t next = c.element.forward_link;
  if (next == 0) return succeeded(0);
  // A link that cannot name an element is not followed: the current element
  // stays where it is, so no later step mistakes it for "none".
  if (past_chain_limit(f, ++c.chain_steps) || !plausible_element(f, next)) {
    return failed(RF_READ_ERROR);
  }
  c.position = next;
  ElementHeader header;
  const int code = view_element(f, next, buffer, &header, data);
  c.element = header;
  if (code != RF_OK) return failed(code);
  // A forward link leads to an item, which always has a back link.
  if (!header.is_item() || header.back_link == 0) return failed(RF_READ_ERROR);
  return succeeded(static_cast<int>(data->size()));
}

Outcome next_item(Cursor& c, std::span<char> buffer) {
  std::span<const char> data;
  const Outcome o = step_item(c, buffer, &data);
  // The data reach buffer whenever they were read, as they always did.
  if (!data.empty() && data.data() != buffer.data()) {
    std::memcpy(buffer.data(), data.data(), data.size());
  }
  return o;
}

}  // namespace

int64_t chain_limit(const OpenFile& f) {
  return static_cast<int64_t>(f.end_position) / (f.layout.chain_header_size + 8) + 1;
}

int check_item_follows(OpenFile& f, int32_t pos, int32_t element) {
  ElementHeader l;
  if (read_links(f, pos, &l) != RF_OK) return RF_READ_ERROR;
  return l.is_item() && l.back_link == element ? RF_OK : RF_READ_ERROR;
}

int check_neighbours(OpenFile& f, int32_t position, int32_t back, int32_t forward) {
  if (!f.layout.chains()) return RF_OK;
  if (back != 0) {
    ElementHeader l;
    if (read_links(f, back, &l) != RF_OK || l.forward_link != position) return RF_READ_ERROR;
  }
  return forward == 0 ? RF_OK : check_item_follows(f, forward, position);
}

int collect_chain(OpenFile& f, int32_t record, int32_t first, std::vector<int32_t>* items) {
  items->clear();
  if (!f.layout.chains()) return RF_OK;
  for (int32_t at = first, before = record; at != 0;) {
    ElementHeader l;
    if (static_cast<int64_t>(items->size()) >= chain_limit(f) || read_links(f, at, &l) != RF_OK ||
        !l.is_item() || l.back_link != before) {
      return RF_READ_ERROR;
    }
    items->push_back(at);
    before = at;
    at = l.forward_link;
  }
  return RF_OK;
}

int repoint_neighbours(OpenFile& f, int32_t back, int32_t forward, int32_t new_position) {
  if (!f.layout.chains()) return RF_OK;
  if (back != 0) {
    if (const int code = overwrite_word32(f, back + kForwardLinkOffset, new_position);
        code != RF_OK) {
      return code;
    }
  }
  return forward == 0 ? RF_OK : overwrite_word32(f, forward + kBackLinkOffset, new_position);
}

}  // namespace rf

int rf_add_item(int handle, const void* data, int length) {
  return rf::run(handle, [&](rf::Cursor& c) { return rf::add_item(c, data, length); });
}

int rf_next_item(int handle, std::span<char> buffer) {
  return rf::run(handle, [&](rf::Cursor& c) { return rf::next_item(c, buffer); });
}

int rf_each_item(int handle, std::span<char> buffer,
                 bool (*take)(void* context, std::span<const char> data), void* context) {
  int given = 0;
  rf::run(handle, [&](rf::Cursor& c) {
    for (;;) {
      std::span<const char> data;
      const rf::Outcome o = rf::step_item(c, buffer, &data);
      if (o.error != RF_OK || o.value == 0) return rf::failed(o.error);
      ++given;
      if (!take(context, data)) return rf::succeeded(0);
    }
  });
  return given;
}
