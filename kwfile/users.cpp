// User records, keyword items and the walk in key order, through the record
// file library.
#include "kwfile/users.h"

#include <exception>
#include <memory>

#include "kwfile/schema.h"
#include "recfile/recfile.h"

namespace talm {

namespace {

// The key string of a user key: its bytes up to the first NUL.
std::string key_string(std::string_view key) { return callsign_of(key); }

// The result of a walk step that delivered n bytes into buffer.
KwResult delivered(int n, const char* buffer, std::string& record) {
  if (n > 0) {
    record.assign(buffer, static_cast<size_t>(n));
    return KwResult::kOk;
  }
  if (rf_errno == RF_END_OF_INDEX) return KwResult::kEnd;
  return failure_of(rf_errno, KwResult::kReadError);
}

// A buffer for the longest element, left unfilled: the library writes what
// it delivers, and only that is read. Filling 32 KB for every user of a scan
// would cost more than reading the user.
std::unique_ptr<char[]> unfilled_element_buffer() {
  return std::make_unique_for_overwrite<char[]>(RF_MAX_DATA);
}

}  // namespace

std::vector<char> element_buffer() { return std::vector<char>(RF_MAX_DATA, '\0'); }

KwResult find_user(int handle, std::string_view key) {
  std::unique_ptr<char[]> buffer = unfilled_element_buffer();
  const std::string text = key_string(key);
  if (rf_find(handle, std::span<char>(buffer.get(), RF_MAX_DATA), {text.c_str()}) > 0) {
    return KwResult::kOk;
  }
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
  return UserWalk(handle).user_keywords(keywords);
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
  return UserWalk(handle).first_user_after_marker(record);
}

KwResult first_record(int handle, std::string& record) {
  return UserWalk(handle).first_record(record);
}

KwResult next_record(int handle, std::string& record) {
  return UserWalk(handle).next_record(record);
}

UserWalk::UserWalk(int handle) : handle_(handle), buffer_(unfilled_element_buffer()) {}

std::span<char> UserWalk::buffer() { return std::span<char>(buffer_.get(), RF_MAX_DATA); }

KwResult UserWalk::first_user_after_marker(std::string& record) {
  KwResult r = delivered(rf_find_from(handle_, buffer(), {kMarkerKey}), buffer_.get(), record);
  // The marker itself is no user; without a marker the record found is
  // already the first one after its place.
  if (r == KwResult::kOk && is_marker_key(record)) return next_record(record);
  return r;
}

KwResult UserWalk::first_record(std::string& record) {
  return delivered(rf_find_from(handle_, buffer(), {""}), buffer_.get(), record);
}

KwResult UserWalk::next_record(std::string& record) {
  return delivered(rf_next(handle_, buffer()), buffer_.get(), record);
}

KwResult UserWalk::user_keywords(std::vector<std::string>& keywords) {
  // The items are gathered, in one call of the library, in strings that
  // keep their room from user to user, then copied once into keywords. A
  // string that cannot be made stops the walk, and is thrown from here.
  struct Gathered {
    std::vector<std::string>& items;
    size_t count = 0;
    std::exception_ptr failure;
  } gathered{items_, 0, nullptr};
  auto take = [](void* context, std::span<const char> data) {
    auto& g = *static_cast<Gathered*>(context);
    try {
      const std::string_view item(data.data(), data.size());
      if (g.count < g.items.size()) {
        g.items[g.count].assign(item);
      } else {
        g.items.emplace_back(item);
      }
    } catch (...) {
      g.failure = std::current_exception();
      return false;
    }
    ++g.count;
    return true;
  };
  rf_each_item(handle_, buffer(), take, &gathered);
  const int code = rf_errno;
  if (gathered.failure) std::rethrow_exception(gathered.failure);
  keywords.assign(items_.begin(), items_.begin() + static_cast<ptrdiff_t>(gathered.count));
  return code == RF_OK ? KwResult::kOk : failure_of(code, KwResult::kReadError);
}

}  // namespace talm
