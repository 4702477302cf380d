// The keyword file's keys and names.
#include "kwfile/schema.h"

#include <algorithm>
#include <cstring>

namespace talm {

// Cuts or pads callsigns to the fixed key length, reads them back, and builds the paths of the
// files.
std::string user_key(std::string_view callsign) {
  std::string key(callsign.substr(0, kUserKeyLength));
  key.resize(kUserKeyLength, '\0');
  return key;
}

bool is_marker_key(std::string_view key) { return key.substr(0, kUserKeyLength) == kMarkerKey; }

std::string callsign_of(std::string_view record) {
  std::string_view head = record.substr(0, kUserKeyLength);
  // With no NUL in the six bytes find gives npos, and min falls back to the length: "Q1ABCD" comes
  // back whole.
  return std::string(head.substr(0, std::min(head.find('\0'), head.size())));
}

std::string_view keyword_item(std::string_view word) { return word.substr(0, kMaxKeywordLength); }

std::string path_in(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  // A separator already there is kept, so no second one is added.
  if (folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace talm
