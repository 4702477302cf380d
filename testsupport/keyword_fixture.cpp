// Test access to the keyword file through the record file library and the
// keyword file's schema.
#include "testsupport/keyword_fixture.h"

#include <memory>
#include <span>
#include <stdexcept>

#include "kwfile/marker.h"
#include "kwfile/schema.h"
#include "kwfile/users.h"
#include "recfile/recfile.h"
#include "testsupport/temp_dir.h"

namespace talm {

namespace {

// The working folder set to dir ("" keeps it) for the lifetime of the object.
class InFolder {
 public:
  explicit InFolder(const std::string& dir) {
    if (!dir.empty()) change_ = std::make_unique<ChangeDir>(dir);
  }

 private:
  std::unique_ptr<ChangeDir> change_;
};

// Closes the handle when the scope ends.
struct Handle {
  // Zero or less means no open file, so the destructor closes nothing; store_keywords relies on
  // this when it puts a second open's result into value.
  int value = 0;
  ~Handle() {
    if (value > 0) rf_close(value);
  }
};

int open_file(int writable) { return rf_open(kKeywordFileName, writable, 0); }

int create_file() {
  return rf_create(kKeywordFileName, kKeywordFileChains, kKeywordIndexCount,
                   std::span<const int16_t>(kKeywordIndexDefinition));
}

// rf_errno is read while the exception is being built, before unwinding lets Handle call rf_close,
// so the text carries the code left by the refused call.
std::runtime_error refused(const std::string& what) {
  return std::runtime_error(what + " failed: " + std::to_string(rf_errno));
}

}  // namespace

void make_keyword_file(const std::string& dir, const std::vector<FixtureUser>& users,
                       const std::optional<std::string>& marker_item) {
  // Declared before the handle, so it is destroyed after it: the file is closed while its folder
  // is still the working one.
  InFolder in(dir);
  if (create_file() != 1) throw refused("rf_create");
  Handle h{open_file(1)};
  if (h.value == 0) throw refused("rf_open");
  auto add = [&h](const std::string& callsign, const std::vector<std::string>& items) {
    const std::string record = user_key(callsign);
    if (rf_add(h.value, record.data(), kUserKeyLength) != 1) throw refused("rf_add");
    for (const std::string& item : items) {
      // rf_add_item gets no key, only the handle, so the record must be added just before its
      // items. The length is passed separately, so an item with a NUL inside is kept whole.
      if (rf_add_item(h.value, item.data(), static_cast<int>(item.size())) != 1) {
        throw refused("rf_add_item");
      }
    }
  };
  if (marker_item) add(kMarkerKey, {*marker_item});
  for (const FixtureUser& u : users) add(u.callsign, u.keywords);
}

std::optional<std::string> stored_marker_item(const std::string& dir) {
  InFolder in(dir);
  Handle h{open_file(0)};
  if (h.value == 0 || find_user(h.value, kMarkerKey) != KwResult::kOk) return std::nullopt;
  std::vector<char> buffer = element_buffer();
  std::string_view item;
  if (next_keyword(h.value, buffer, item) != KwResult::kOk) return std::nullopt;
  // item is only a view, so its bytes are copied into a string before the local buffer goes away.
  return std::string(item);
}

std::optional<std::string> stored_record(const std::string& callsign) {
  Handle h{open_file(1)};
  if (h.value == 0) return std::nullopt;
  std::vector<char> buffer = element_buffer();
  // The result doubles as the record's length: zero or less gives nullopt, and otherwise just the
  // first n bytes of the buffer are returned, NULs included.
  int n = rf_find(h.value, std::span<char>(buffer), {callsign.c_str()});
  if (n <= 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::optional<std::vector<std::string>> stored_keywords(const std::string& callsign) {
  Handle h{open_file(1)};
  if (h.value == 0 || find_user(h.value, user_key(callsign)) != KwResult::kOk) {
    return std::nullopt;
  }
  std::vector<std::string> items;
  user_keywords(h.value, items);
  return items;
}

bool store_keywords(const std::string& callsign, const std::vector<std::string>& items) {
  Handle h{open_file(1)};
  // A failed open is taken as a missing file: create it, then open once more, giving up if either
  // step is refused.
  if (h.value == 0) {
    if (create_file() == 0) return false;
    h.value = open_file(1);
    if (h.value == 0) return false;
  }
  if (find_or_add_user(h.value, user_key(callsign)) != KwResult::kOk) return false;
  std::vector<std::string> existing;
  // The list is not used afterwards, but a failed walk over the items already there ends the call
  // before anything is appended.
  if (user_keywords(h.value, existing) != KwResult::kOk) return false;
  for (const auto& item : items) {
    if (rf_add_item(h.value, item.data(), static_cast<int>(item.size())) == 0) return false;
  }
  return true;
}

std::optional<std::vector<FixtureUser>> stored_users(const std::string& dir) {
  InFolder in(dir);
  Handle h{open_file(0)};
  if (h.value == 0) return std::nullopt;
  std::vector<FixtureUser> users;
  std::string record;
  // kEnd is the normal way out, while another result besides kOk drops the users gathered so far.
  // A file whose first step gives kEnd yields an empty list, not nullopt.
  for (KwResult r = first_record(h.value, record); r != KwResult::kEnd;
       r = next_record(h.value, record)) {
    if (r != KwResult::kOk) return std::nullopt;
    FixtureUser user{callsign_of(record), {}};
    if (user_keywords(h.value, user.keywords) != KwResult::kOk) return std::nullopt;
    users.push_back(std::move(user));
  }
  return users;
}

int32_t read_le32(const std::string& bytes, size_t pos) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    // Goes from the highest byte down: for 2C 01 00 00, v is 0, 0, 1, then 1 * 256 + 44 = 300. The
    // unsigned cast keeps a byte such as E9 from being sign-extended over the higher bits; at()
    // throws if fewer than four bytes remain.
    v = (v << 8) | static_cast<unsigned char>(bytes.at(pos + static_cast<size_t>(i)));
  }
  return static_cast<int32_t>(v);
}

}  // namespace talm
