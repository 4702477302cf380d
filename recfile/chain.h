// Item chains: the checks and writes on a record's doubly linked list of
// items that adding, deleting and rewriting share. Each check reads the
// chain as it is on disk, so a change is refused before its first write
// when it would follow a link that does not hold.
#pragma once

#include <cstdint>
#include <vector>

#include "recfile/open_file.h"

namespace rf {

// The most items a chain in this file can hold; a walk past it loops.
int64_t chain_limit(const OpenFile& f);

// RF_OK when the element at pos is an item whose back link names element:
// else RF_READ_ERROR.
[[nodiscard]] int check_item_follows(OpenFile& f, int32_t pos, int32_t element);

// RF_OK when the neighbours of the element at position (back and forward
// as given) link to it: the element before it forward, the item after it
// back. Else RF_READ_ERROR.
[[nodiscard]] int check_neighbours(OpenFile& f, int32_t position, int32_t back, int32_t forward);

// The positions of the items of the record at record, whose first item is
// first, each checked to be an item that links back to the element before
// it. RF_READ_ERROR on a damaged or looping chain.
[[nodiscard]] int collect_chain(OpenFile& f, int32_t record, int32_t first,
                                std::vector<int32_t>* items);

// Points the neighbours (back and forward) of an element that moved to
// new_position at it. The neighbours are checked beforehand.
[[nodiscard]] int repoint_neighbours(OpenFile& f, int32_t back, int32_t forward,
                                     int32_t new_position);

}  // namespace rf
