// The keyword file's schema: its name, its one index, the 6-byte user
// record, the keyword items and the last-scanned marker, and the names of
// the lock files beside it. Nothing else in the system spells these out.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace talm {

// The record file "TALMERON" in the program's folder; the library adds
// ".fil", so on disk it is "TALMERON.fil" (found in any letter case).
inline constexpr const char* kKeywordFileName = "TALMERON";
inline constexpr const char* kKeywordFileOnDisk = "TALMERON.fil";
// A new keyword file is built under this name and then moved into place.
inline constexpr const char* kKeywordFileBuildName = "TALMERON.NEW";

// Item chains on, one index: letters and digits (alphabet 2) over one key
// part of 6 bytes at offset 0, then the end mark.
inline constexpr int kKeywordFileChains = 1;
inline constexpr int kKeywordIndexCount = 1;
inline constexpr int16_t kKeywordIndexDefinition[] = {2, 6, 0, -1};

// Every record is a 6-byte key: a callsign padded with NUL bytes.
inline constexpr int kUserKeyLength = 6;
// A keyword item is 1 to 16 bytes; longer words are stored cut to 16.
inline constexpr int kMaxKeywordLength = 16;

// The last-scanned marker is the record "111111"; its first item holds the
// number of the last bulletin scanned as "%6lu".
inline constexpr const char* kMarkerKey = "111111";
inline constexpr int kMarkerWidth = 6;

// The lock file that every program holds while the keyword file is open,
// and the one that keeps two scans from overlapping.
inline constexpr const char* kKeywordLockName = "TALMERON.LCK";
inline constexpr const char* kScanLockName = "TALMSCAN.LCK";

// How long a keyword tool, started by the BBS for a caller who waits for an
// answer, waits for the keyword file's lock.
inline constexpr std::chrono::milliseconds kToolLockWait{3000};

// The user key of a callsign: its first 6 bytes, padded with NUL bytes to 6.
// The bytes are kept as given; the index folds letter case.
std::string user_key(std::string_view callsign);

// Whether a record or user key is the marker's: its first 6 bytes, the key,
// are "111111".
bool is_marker_key(std::string_view key);

// The callsign in a user record: its bytes up to the first NUL, at most 6.
std::string callsign_of(std::string_view record);

// The item the add tool stores for a word: its first 16 bytes.
std::string_view keyword_item(std::string_view word);

// folder/name, or name alone for the current folder ("").
std::string path_in(const std::string& folder, const char* name);

}  // namespace talm
