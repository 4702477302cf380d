// Handles: the table that maps each handle to its Cursor, the checks with
// which operations begin, and the one place where an operation's outcome
// becomes its result and rf_errno.
#pragma once

#include <new>

#include "recfile/open_file.h"
#include "recfile/recfile.h"

namespace rf {

// What an operation gives back: its result (a handle, 1 or a data length;
// 0 on failure) and its error code.
struct Outcome {
  int value = 0;
  int error = RF_OK;
};
inline Outcome succeeded(int value) { return {value, RF_OK}; }
inline Outcome failed(int code) { return {0, code}; }

// The cursor of handle, or null when handle names no open file.
Cursor* cursor_of(int handle);

// Turns the outcome into the operation's result and rf_errno.
inline int finish(Outcome o) {
  rf_errno = o.error;
  return o.value;
}

// Runs the body of an operation that selects no handle, turning a failed
// allocation into RF_NO_MEMORY.
template <typename Fn>
int run(Fn fn) {
  Outcome o;
  try {
    o = fn();
  } catch (const std::bad_alloc&) {
    o = failed(RF_NO_MEMORY);
  }
  return finish(o);
}

// Runs the body of an operation on handle's cursor: RF_BAD_HANDLE when
// there is none.
template <typename Fn>
int run(int handle, Fn fn) {
  return run([&] {
    Cursor* c = cursor_of(handle);
    return c ? fn(*c) : failed(RF_BAD_HANDLE);
  });
}

// A current element that is not deleted: else RF_NO_CURRENT or RF_DELETED.
int check_current(const Cursor& c);
// The handle allows writes: else RF_READ_ONLY.
int check_writable(const Cursor& c);
// check_current, check_writable, and the element is not protected.
int check_modifiable(const Cursor& c);

}  // namespace rf
