// Item chains: rf_add_item, rf_next_item, unlinking and re-pointing. The
// items of a record form a doubly linked list that starts at the record:
// the record's forward_link leads to the first item, each item's back_link
// to the element before it.
#include "recfile/chain.h"
#include "recfile/frame.h"

namespace rf {
namespace {

// A neighbour named by a link must be an element inside the file.
bool plausible_link(int32_t pos) { return pos == 0 || plausible_element(pos); }

// The most items a chain in this file can hold; a walk past it loops.
int64_t chain_limit() {
  return static_cast<int64_t>(cur->end_position) / (cur->chain_header_size + 8) + 1;
}

int add_item(int handle, const void* data, int length) {
  if (!check_current(handle)) return 0;
  if (cur->chain_header_size == 0) return fail(RF_NO_CHAINS);
  if (!check_writable()) return 0;
  if (length < 1 || length > max_data_length()) return fail(RF_BAD_LENGTH);
  const int32_t c = cur->current_position;
  const int32_t n = cur->forward_link;
  const int32_t e = cur->end_position;
  if (!plausible_link(n)) return fail(RF_READ_ERROR);
  const uint8_t kept_status = cur->status;
  const int32_t kept_back = cur->back_link;

  // The item is appended before anything links to it, so a crash leaves at
  // worst an unreachable item.
  cur->current_position = e;
  cur->status = RF_STATUS_ITEM;
  cur->back_link = c;
  cur->forward_link = n;
  const char* bytes = static_cast<const char*>(data);
  bool ok = write_element(std::span<const char>(bytes, static_cast<size_t>(length)));
  if (ok && n != 0) ok = write_word32(static_cast<int64_t>(n) + kBackLinkOffset, e);
  if (ok) ok = write_word32(static_cast<int64_t>(c) + kForwardLinkOffset, e);
  if (!ok) {
    cur->current_position = c;
    cur->status = kept_status;
    cur->back_link = kept_back;
    cur->forward_link = n;
    return 0;
  }
  return 1;
}

int next_item(int handle, std::span<char> buffer) {
  if (!select_handle(handle)) return 0;
  if (cur->chain_header_size == 0) return fail(RF_NO_CHAINS);
  if (cur->current_position <= 0) return fail(RF_NO_CURRENT);
  if ((cur->status & RF_STATUS_DELETED) && cur->back_link == 0) return fail(RF_DELETED);
  if (cur->forward_link == 0) return 0;
  if (++cur->chain_steps > chain_limit()) return fail(RF_READ_ERROR);
  cur->current_position = cur->forward_link;
  const int length = read_element(buffer);
  if (length == 0) return 0;
  // A forward link leads to an item, which always has a back link.
  if (!(cur->status & RF_STATUS_ITEM) || cur->back_link == 0) return fail(RF_READ_ERROR);
  return length;
}

}  // namespace

bool unlink_element(int item_status) {
  const int32_t p = cur->back_link;
  const int32_t n = cur->forward_link;
  if (cur->chain_header_size == 0) return write_status();
  if (!plausible_link(p) || !plausible_link(n)) return fail(RF_READ_ERROR);
  if (p != 0) {
    // An item: the chain closes over it before it is marked.
    if (!write_word32(static_cast<int64_t>(p) + kForwardLinkOffset, n)) return false;
    if (n != 0 && !write_word32(static_cast<int64_t>(n) + kBackLinkOffset, p)) return false;
    return write_status();
  }
  // A record: it and every item of its chain are marked, links kept.
  if (!write_status()) return false;
  const char mark = static_cast<char>(item_status);
  int64_t steps = 0;
  for (int32_t at = n; at != 0;) {
    if (++steps > chain_limit() || !plausible_element(at)) return fail(RF_READ_ERROR);
    if (!write_bytes(at, std::span<const char>(&mark, 1))) return false;
    char link[4];
    if (!read_bytes(static_cast<int64_t>(at) + kForwardLinkOffset, link)) return false;
    at = get32(link);
  }
  return true;
}

bool repoint_chain(int32_t new_position) {
  const int32_t p = cur->back_link;
  const int32_t n = cur->forward_link;
  if (cur->chain_header_size == 0) return true;
  if (!plausible_link(p) || !plausible_link(n)) return fail(RF_READ_ERROR);
  if (p != 0 && !write_word32(static_cast<int64_t>(p) + kForwardLinkOffset, new_position)) {
    return false;
  }
  return n == 0 || write_word32(static_cast<int64_t>(n) + kBackLinkOffset, new_position);
}

}  // namespace rf

int rf_add_item(int handle, const void* data, int length) {
  return rf::guarded([&] { return rf::add_item(handle, data, length); });
}

int rf_next_item(int handle, std::span<char> buffer) {
  return rf::guarded([&] { return rf::next_item(handle, buffer); });
}
