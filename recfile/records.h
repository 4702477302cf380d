// Record steps shared by adding and rewriting: the record fill and the
// duplicate check over every index.
#pragma once

#include <span>
#include <vector>

#include "recfile/control.h"

namespace rf {

// The record data as stored: data shorter than min_record_length is copied
// into NUL bytes and stored with the larger of its length and
// min_fill_length, plus one NUL when the last byte within that is not NUL, so
// it reaches the first byte of every key part and then ends in a NUL.
std::vector<char> record_fill(const char* data, int length);

// Looks the record's key up in every index, index 0 first. False with
// rf_errno base + i when index i already holds an equal key (no further
// index is looked at), or with the error of a failed lookup. Puts back
// current_position and the current index on every outcome.
bool check_unique(std::span<const char> data, int base);

}  // namespace rf
