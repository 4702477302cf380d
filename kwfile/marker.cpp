// Reading, creating and storing the last-scanned marker through the record
// file library.
#include "kwfile/marker.h"

#include <vector>

#include "kwfile/ascii.h"
#include "kwfile/schema.h"
#include "kwfile/users.h"
#include "recfile/recfile.h"

namespace talm {

namespace {

// Makes the marker record current, adding it when it is missing. Returns
// kOk, kReadError or kWriteError; *added tells whether it was added.
KwResult find_or_add_marker(int handle, bool* added) {
  *added = false;
  KwResult found = find_user(handle, kMarkerKey);
  if (found != KwResult::kNotFound) return found;
  if (rf_add(handle, kMarkerKey, kUserKeyLength) <= 0) return written(false);
  *added = true;
  return KwResult::kOk;
}

// Writes text as the marker's first item: in place of the item when there is
// one, else as a new first item.
KwResult write_first_item(int handle, const std::string& text, bool record_is_new) {
  const int length = static_cast<int>(text.size());
  if (!record_is_new) {
    std::vector<char> buffer = element_buffer();
    std::string_view item;
    KwResult r = next_keyword(handle, buffer, item);
    if (r == KwResult::kOk) {
      return written(rf_rewrite(handle, text.data(), length) > 0);
    }
    if (r != KwResult::kEnd) return r;
  }
  return written(rf_add_item(handle, text.data(), length) > 0);
}

}  // namespace

std::string format_marker(uint32_t value) { return pad_left(std::to_string(value), kMarkerWidth); }

uint32_t parse_marker(std::string_view item) {
  size_t i = 0;
  while (i < item.size() && is_white_space(item[i])) ++i;
  uint64_t value = 0;
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(item[i] - '0');
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

KwResult read_marker(int handle, uint32_t& value) {
  value = 0;
  KwResult found = find_user(handle, kMarkerKey);
  if (found != KwResult::kOk) return found;
  std::vector<char> buffer = element_buffer();
  std::string_view item;
  KwResult r = next_keyword(handle, buffer, item);
  if (r == KwResult::kEnd) return KwResult::kNotFound;
  if (r == KwResult::kOk) value = parse_marker(item);
  return r;
}

KwResult create_marker(int handle) {
  bool added = false;
  KwResult r = find_or_add_marker(handle, &added);
  if (r != KwResult::kOk) return r;
  if (!added) {
    // A record that already has its first item keeps it.
    std::vector<char> buffer = element_buffer();
    std::string_view item;
    r = next_keyword(handle, buffer, item);
    if (r != KwResult::kEnd) return r;
  }
  return written(rf_add_item(handle, format_marker(0).data(), kMarkerWidth) > 0);
}

KwResult store_marker(int handle, uint32_t value) {
  bool added = false;
  KwResult r = find_or_add_marker(handle, &added);
  if (r != KwResult::kOk) return r;
  return write_first_item(handle, format_marker(value), added);
}

}  // namespace talm
