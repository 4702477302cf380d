// The last-scanned marker: the keyword file's record "111111", whose first
// item holds the number of the last bulletin record the scanner read, right
// aligned in at least 6 characters ("     0" at the start).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talm {

inline constexpr const char* kMarkerKey = "111111";

// The marker item for value: "%6lu", all digits kept for 7 or more.
std::string format_marker(uint32_t value);

// The number in a marker item: leading white space skipped, then decimal
// digits up to the first other character. No digit gives 0; a number above
// the 32-bit range gives the largest 32-bit value.
uint32_t parse_marker(std::string_view item);

// Reads the marker of the open keyword file. A missing marker record or a
// record without items gets the item "     0", and the result is 0.
uint32_t read_marker(int handle);

// Stores value in the marker's first item, which grows when the number
// needs more than 6 characters; creates the record or the item when
// missing. Returns whether the value reached the file.
bool store_marker(int handle, uint32_t value);

}  // namespace talm
