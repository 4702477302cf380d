// run_in_order: pieces of text made on a few threads and taken, one by one
// and in order, by the calling thread, with only a few pieces made ahead
// of the one taken, so that memory stays bounded however many there are.
// The scan uses it to build its report messages while the text already
// built is written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace talm {

// Calls make(i, text) for every i from 0 to count - 1, each with an empty
// text to fill, on up to threads threads of its own (in the calling thread
// when threads is 0, or when the system starts none), and take(i, text)
// with what make left there, in the calling thread, in the order of i. At
// most window pieces are made and not yet taken. An exception thrown by
// make or take ends the work and is thrown to the caller; no piece at or
// after one whose make failed is taken.
void run_in_order(size_t count, unsigned threads, size_t window,
                  const std::function<void(size_t, std::string&)>& make,
                  const std::function<void(size_t, std::string&)>& take);

}  // namespace talm
