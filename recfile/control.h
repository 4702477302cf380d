// The library's state: the RfControl of each open file, the handle table,
// the current file, and the checks with which every operation begins.
// Everything here is internal to the record file library.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/env.h"
#include "recfile/recfile.h"

namespace rf {

// The state of one open record file, from rf_open to rf_close.
struct RfControl {
  int chain_header_size = 0;  // 8 with item chains, else 0
  int index_count = 0;
  int current_index = 0;
  int current_symbol = 0;  // slot of the traversal position in current_node
  int writable = 0;
  std::unique_ptr<talm::File> file;
  std::vector<uint16_t> descriptors;  // the descriptor area, as 16-bit words
  int min_record_length = 1;
  int alphabet = 0;    // of the current index
  int key_length = 0;  // of the current index
  int first_part = 0;  // descriptor word where the current index's parts begin
  int min_fill_length = 1;
  int32_t current_node = 0;  // node reference (minus its position) of the traversal node
  int32_t current_position = 0;
  int32_t end_position = 0;  // where the next element or node is appended
  int32_t back_link = 0;
  int32_t forward_link = 0;
  uint8_t status = 0;
  std::string name;
  int step_state = 0;  // hint that a removal leaves for the rf_next after it

  // Where the first element may lie: right after the last root node.
  int32_t first_element = 0;
  // Items stepped since a record became current; ends a looping chain.
  int64_t chain_steps = 0;
};

// The file the running operation works on.
extern RfControl* cur;

// Makes handle's file current and sets rf_errno to RF_OK; false with
// RF_BAD_HANDLE when handle names no open file.
bool select_handle(int handle);
// select_handle, then a current element that is not deleted.
bool check_current(int handle);
// The current file allows writes.
bool check_writable();
// check_current, check_writable, and the element is not protected.
bool check_modifiable(int handle);

// Sets rf_errno and returns 0: the common tail of a failing operation.
inline int fail(int code) {
  rf_errno = code;
  return 0;
}

// Runs the body of an operation, turning a failed allocation into
// RF_NO_MEMORY.
template <typename Fn>
int guarded(Fn fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return fail(RF_NO_MEMORY);
  }
}

// Makes an element the current one after it was reached from an index: the
// chain walk guard starts again.
inline void became_current_record() { cur->chain_steps = 0; }

}  // namespace rf
