// The trie checker: walks every index of an open record file from its root
// and confirms the invariants that the library keeps. Used by the tests
// after every batch of changes, and by anyone who must vouch for a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rf {

struct TrieCheck {
  bool ok = true;
  std::string problem;        // the first breach found, in words
  std::vector<long> records;  // records reached, per index
  std::vector<long> nodes;    // nodes reached, per index, roots included
};

// Checks every index of the file open under handle:
//  - every record sits in the slot chosen by its own key's symbols along the
//    path to it, and is a live record (not an item, not deleted);
//  - every node other than a root holds at least two entries, or exactly one
//    entry that is a child node;
//  - no two records of an index have equal keys (records come out of the
//    walk in strictly ascending key order);
//  - every link leads to a node of the index inside the file, whose parent
//    link names the node above it, and no node is reached twice.
// It reads the file only: no handle's current element, traversal position
// or current index changes.
TrieCheck check_tries(int handle);

// Whether the bytes that the read window of handle's file holds are the
// bytes in the file now (true when it holds none): for checks that every
// write keeps the window true. False when the handle is not open.
bool read_window_agrees(int handle);

// The file position of the current element of handle: where the last
// record or item operation left it, 0 when there is none or the handle is
// not open. For checks that must name the element by its place in the file.
int32_t current_position(int handle);

}  // namespace rf
