// Item chains: rf_add_item, rf_next_item, unlinking and re-pointing. The
// items of a record form a doubly linked list that starts at the record:
// the record's forward_link leads to the first item, each item's back_link
// to the element before it.
#include "recfile/chain.h"
#include "recfile/frame.h"

namespace rf {
namespace {

// The framing an element of a chain begins with: status and both links.
struct ChainLinks {
  uint8_t status = 0;
  int32_t back = 0;
  int32_t forward = 0;
};
bool read_links(int32_t pos, ChainLinks* out) {
  if (!plausible_element(pos)) return fail(RF_READ_ERROR);
  char b[9];
  if (!read_bytes(pos, b)) return false;
  out->status = static_cast<uint8_t>(b[0]);
  out->back = get32(&b[kBackLinkOffset]);
  out->forward = get32(&b[kForwardLinkOffset]);
  return true;
}

// Whether the element at pos is an item whose back link names element.
bool item_follows(int32_t pos, int32_t element) {
  ChainLinks l;
  if (!read_links(pos, &l)) return false;
  if (!(l.status & RF_STATUS_ITEM) || l.back != element) return fail(RF_READ_ERROR);
  return true;
}

// Whether the element at pos has its forward link on element.
bool leads_to(int32_t pos, int32_t element) {
  ChainLinks l;
  if (!read_links(pos, &l)) return false;
  if (l.forward != element) return fail(RF_READ_ERROR);
  return true;
}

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
  // The item after the current one must link back to it, or the chain is
  // damaged and nothing is written into it.
  if (n != 0 && !item_follows(n, c)) return 0;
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
  // A link that cannot name an element is not followed: the current element
  // stays where it is, so no later step mistakes it for "none".
  if (++cur->chain_steps > chain_limit() || !plausible_element(cur->forward_link)) {
    return fail(RF_READ_ERROR);
  }
  cur->current_position = cur->forward_link;
  const int length = read_element(buffer);
  if (length == 0) return 0;
  // A forward link leads to an item, which always has a back link.
  if (!(cur->status & RF_STATUS_ITEM) || cur->back_link == 0) return fail(RF_READ_ERROR);
  return length;
}

}  // namespace

bool unlink_element(int item_status) {
  const int32_t c = cur->current_position;
  const int32_t p = cur->back_link;
  const int32_t n = cur->forward_link;
  if (cur->chain_header_size == 0) return write_status();
  if (p != 0) {
    if (!leads_to(p, c) || (n != 0 && !item_follows(n, c))) return false;
    // An item: the chain closes over it before it is marked.
    if (!write_word32(static_cast<int64_t>(p) + kForwardLinkOffset, n)) return false;
    if (n != 0 && !write_word32(static_cast<int64_t>(n) + kBackLinkOffset, p)) return false;
    return write_status();
  }
  // A record: it and every item of its chain are marked, links kept. The
  // walk marks only items that link back to the element before them.
  if (!write_status()) return false;
  const char mark = static_cast<char>(item_status);
  int64_t steps = 0;
  for (int32_t at = n, before = c; at != 0;) {
    ChainLinks l;
    if (++steps > chain_limit() || !read_links(at, &l)) return fail(RF_READ_ERROR);
    if (!(l.status & RF_STATUS_ITEM) || l.back != before) return fail(RF_READ_ERROR);
    if (!write_bytes(at, std::span<const char>(&mark, 1))) return false;
    before = at;
    at = l.forward;
  }
  return true;
}

bool repoint_chain(int32_t old_position, int32_t new_position) {
  const int32_t p = cur->back_link;
  const int32_t n = cur->forward_link;
  if (cur->chain_header_size == 0) return true;
  if ((p != 0 && !leads_to(p, old_position)) || (n != 0 && !item_follows(n, old_position))) {
    return false;
  }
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
