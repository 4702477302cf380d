// User records, keyword items and the walk in key order, through the record
// file library.
#include "kwfile/users.h"

#include "kwfile/schema.h"
#include "recfile/recfile.h"

namespace talm {

namespace {

// The key string of a user key: its bytes up to the first NUL.
std::string key_string(std::string_view key) { return callsign_of(key); }

// The result of a walk step that delivered n bytes into buffer.
KwResult delivered(int n, const std::vector<char>& buffer, std::string& record) {
  if (n > 0) {
    record.assign(buffer.data(), static_cast<size_t>(n));
    return KwResult::kOk;
  }
  if (rf_errno == RF_END_OF_INDEX) return KwResult::kEnd;
  return failure_of(rf_errno, KwResult::kReadError);
}

}  // namespace

std::vector<char> element_buffer() { return std::vector<char>(RF_MAX_DATA, '\0'); }

KwResult find_user(int handle, std::string_view key) {
  std::vector<char> buffer = element_buffer();
  const std::string text = key_string(key);
  if (rf_find(handle, std::span<char>(buffer), {text.c_str()}) > 0) return KwResult::kOk;
  if (rf_errno == RF_NOT_FOUND) return KwResult::kNotFound;
  return failure_of(rf_errno, KwResult::kReadError);
}

KwResult find_or_add_user(int handle, std::string_view key, bool* added) {
  if (added != nullptr) *added = false;
  KwResult found = find_user(handle, key);
  if (found == KwResult::kOk || found == KwResult::kNoMemory) return found;
  const std::string record = user_key(key);
  if (rf_add(handle, record.data(), kUserKeyLength) <= 0) return written(false);
  if (added != nullptr) *added = true;
  return KwResult::kOk;
}

KwResult next_keyword(int handle, std::span<char> buffer, std::string_view& item) {
  int n = rf_next_item(handle, buffer);
  if (n > 0) {
    item = std::string_view(buffer.data(), static_cast<size_t>(n));
    return KwResult::kOk;
  }
  item = {};
  if (rf_errno == RF_OK) return KwResult::kEnd;
  return failure_of(rf_errno, KwResult::kReadError);
}

KwResult user_keywords(int handle, std::vector<std::string>& keywords) {
  keywords.clear();
  std::vector<char> buffer = element_buffer();
  for (;;) {
    std::string_view item;
    KwResult r = next_keyword(handle, buffer, item);
    if (r == KwResult::kEnd) return KwResult::kOk;
    if (r != KwResult::kOk) return r;
    keywords.emplace_back(item);
  }
}

KwResult add_keyword_item(int handle, std::string_view word) {
  std::string_view item = keyword_item(word);
  return written(rf_add_item(handle, item.data(), static_cast<int>(item.size())) > 0);
}

KwResult delete_current_item(int handle) {
  // The record image is read only when a record is deleted; for an item
  // nothing stands in for it.
  return written(rf_delete(handle, std::span<const char>()) > 0);
}

KwResult first_user_after_marker(int handle, std::string& record) {
  std::vector<char> buffer = element_buffer();
  KwResult r =
      delivered(rf_find_from(handle, std::span<char>(buffer), {kMarkerKey}), buffer, record);
  // The marker itself is no user; without a marker the record found is
  // already the first one after its place.
  if (r == KwResult::kOk && is_marker_key(record)) return next_record(handle, record);
  return r;
}

KwResult first_record(int handle, std::string& record) {
  std::vector<char> buffer = element_buffer();
  return delivered(rf_find_from(handle, std::span<char>(buffer), {""}), buffer, record);
}

KwResult next_record(int handle, std::string& record) {
  std::vector<char> buffer = element_buffer();
  return delivered(rf_next(handle, std::span<char>(buffer)), buffer, record);
}

}  // namespace talm
