// The keyword file's contents as plain values (every record in key order,
// each with its items in chain order, the marker among them), read through
// the record file library, and written into a fresh keyword file with no
// dead bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talm::admin {

struct StoredRecord {
  std::string data;                // the record's bytes: a callsign padded with NULs
  std::vector<std::string> items;  // keywords (the marker: its number first)

  bool operator==(const StoredRecord&) const = default;
};

struct KeywordContents {
  std::vector<StoredRecord> records;  // in key order, the marker included

  bool operator==(const KeywordContents&) const = default;
};

// Whether the record is the last-scanned marker "111111".
bool is_marker(const StoredRecord& record);
// The marker's value, or nullopt when there is no marker record or it has
// no item.
std::optional<uint32_t> marker_value(const KeywordContents& contents);

// Reads every record and item of the open keyword file. False with *error
// set when a record or item cannot be read.
bool read_contents(int handle, KeywordContents* out, std::string* error);

// Creates the keyword file path, which must not exist and must hold a dot
// in its name, with contents in their order, and flushes it to the disk.
// False with *error set; a half-written file is removed.
bool write_contents(const std::string& path, const KeywordContents& contents, std::string* error);

}  // namespace talm::admin
