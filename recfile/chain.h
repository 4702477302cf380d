// Item chains: the steps on a record's doubly linked list of items that
// deleting and rewriting share.
#pragma once

#include <cstdint>

namespace rf {

// Marks the current element deleted on disk (its RfControl status already
// has RF_STATUS_DELETED). A record's items all get item_status, their links
// kept; an item is first linked out of its chain, its own links kept, so a
// walk standing on it still goes on. A neighbour that does not link back to
// the element is damage: RF_READ_ERROR, and it is not written.
bool unlink_element(int item_status);

// Points the neighbours of the current element (back_link and forward_link
// as held in the RfControl), which link to it at old_position, at its new
// copy at new_position. False with RF_READ_ERROR, nothing written, when a
// neighbour does not link to old_position.
bool repoint_chain(int32_t old_position, int32_t new_position);

}  // namespace rf
