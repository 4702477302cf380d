// The last-scanned marker: the record "111111", whose first item holds the
// number of the last bulletin record the scanner read, right-aligned in at
// least 6 characters ("     0" at the start). Further items are ignored.
// Each operation takes the handle of the open keyword file and leaves the
// marker record (or its first item) as the current element.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kwfile/result.h"

namespace talm {

// The marker item for value: "%6lu", all digits kept for 7 or more.
std::string format_marker(uint32_t value);

// The number in a marker item: leading white space skipped, then decimal
// digits up to the first other character. No digit gives 0; a number above
// the 32-bit range gives the largest 32-bit value.
uint32_t parse_marker(std::string_view item);

// Reads the marker's number into value. Returns kOk, kNotFound when the
// record or its first item is missing (value is then 0), or kReadError.
KwResult read_marker(int handle, uint32_t& value);

// Gives the file a marker of 0: adds the record when it is missing and its
// first item "     0" when it has none. Returns kOk, kReadError, or
// kWriteError. A failed add leaves no item behind another record.
KwResult create_marker(int handle);

// Stores value in the marker's first item, which grows when the number needs
// more than 6 characters; creates the record or the item when missing.
// Returns kOk when the value reached the file, else kReadError or
// kWriteError.
KwResult store_marker(int handle, uint32_t value);

}  // namespace talm
