// Direct access to the keyword file in the current directory through the
// record file library, for tests: reading what the tools stored and writing
// lists the tools would never write themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talm_test {

// The stored data of the user record found by callsign, or nullopt when
// there is no such record (or no usable keyword file).
std::optional<std::string> stored_record(const std::string& callsign);

// The keyword items of the user record found by callsign, in chain order,
// or nullopt when there is no such record.
std::optional<std::vector<std::string>> stored_keywords(const std::string& callsign);

// Appends items, byte for byte and of any length, to the user record of
// callsign, creating the keyword file and the record when they are missing.
// Returns false when the library refused any step.
bool store_keywords(const std::string& callsign, const std::vector<std::string>& items);

// A 32-bit little-endian value at pos in bytes.
int32_t read_le32(const std::string& bytes, size_t pos);

}  // namespace talm_test
