// The keyword file as tests build and inspect it: straight through the
// record file library with the keyword file's schema, without its lock, in
// the current folder or in a given one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talm {

// One user record and its keyword items, stored byte for byte as given.
struct FixtureUser {
  std::string callsign;               // up to 6 characters
  std::vector<std::string> keywords;  // items, of any length
  bool operator==(const FixtureUser&) const = default;
};

// Creates the keyword file in dir ("" for the current folder) with the
// users, each with its items in order, and, when given, the marker record
// "111111" with marker_item as its first item, added first. A refused step
// throws std::runtime_error.
void make_keyword_file(const std::string& dir, const std::vector<FixtureUser>& users,
                       const std::optional<std::string>& marker_item = std::nullopt);

// The marker's first item in dir's keyword file, or nullopt when the file,
// the record or the item is missing.
std::optional<std::string> stored_marker_item(const std::string& dir = "");

// The stored data of the user record found by callsign in the current
// folder's keyword file, or nullopt when there is no such record (or no
// usable keyword file).
std::optional<std::string> stored_record(const std::string& callsign);

// The keyword items of the user record found by callsign, in chain order,
// or nullopt when there is no such record.
std::optional<std::vector<std::string>> stored_keywords(const std::string& callsign);

// Appends items, byte for byte and of any length, to the user record of
// callsign in the current folder, creating the keyword file and the record
// when they are missing. Returns false when the library refused any step.
bool store_keywords(const std::string& callsign, const std::vector<std::string>& items);

// Every record of the keyword file in key order, the marker included, as its
// callsign (callsign_of) with its items, or nullopt
// when the file cannot be opened or a walk fails.
std::optional<std::vector<FixtureUser>> stored_users(const std::string& dir = "");

// A 32-bit little-endian value at pos in bytes.
int32_t read_le32(const std::string& bytes, size_t pos);

}  // namespace talm
