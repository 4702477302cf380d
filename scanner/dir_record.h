// DirRecord: one 194-byte record of the host's bulletin directory
// DIRMES.SYS, its decoding, and the binary search for the record at which a
// walk of the directory begins.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/env.h"

namespace talm {

inline constexpr int kDirRecordSize = 194;

// The fields of a directory record that the scanner uses. The text fields
// hold the bytes up to their NUL, and never more than their room in the
// record when the NUL is missing.
struct DirRecord {
  char type = 0;        // offset 0: only 'B' is tested
  char status = 0;      // offset 1: 'K' and 'A' are not tested
  uint32_t number = 0;  // offset 2, little-endian: the message number
  uint32_t length = 0;  // offset 6, little-endian: the message length
  std::string from;     // offset 62, room 7
  std::string to;       // offset 69, room 20
  std::string subject;  // offset 89, room 105
};

// Decodes one record from its 194 bytes.
DirRecord decode_dir_record(std::span<const char, kDirRecordSize> bytes);

// Decodes only type, status, number and length, leaving the texts empty:
// enough to decide whether a record is tested.
DirRecord decode_dir_head(std::span<const char, kDirRecordSize> bytes);

// Builds the 194 bytes of a record (the unused bytes are 0). Text fields
// longer than their room are cut to it; a field that fills its room has no
// NUL. Used by the sample generator and by tests.
std::string encode_dir_record(const DirRecord& record);

// The number of whole records in the directory, or 0 when its size cannot
// be found.
uint64_t dir_record_count(File& directory);

// Finds the record at which the walk begins for the marker value last: the
// binary search over records 1 and on, which returns a record numbered last
// when it meets one, else the last record from 1 on numbered below last, or
// record 1. Record 0 is never read. A read that fails ends the search with
// what it has found so far.
uint64_t find_start_record(File& directory, uint32_t last);

}  // namespace talm
