// Test access to the keyword file through the record file library.
#include "tools/tests/keyword_file_fixture.h"

#include <cstdint>

#include "recfile/recfile.h"

namespace talm_test {
namespace {

// Closes the handle when the scope ends.
struct Handle {
  // 0 stands for no open file, and the destructor then closes nothing.
  int value = 0;
  ~Handle() {
    if (value > 0) rf_close(value);
  }
};

int open_file() { return rf_open("TALMERON", 1, 0); }

}  // namespace

// The string is built from the returned length, so the NUL padding of a short callsign stays in
// it: Q1ABC comes back as six bytes.
std::optional<std::string> stored_record(const std::string& callsign) {
  Handle h{open_file()};
  if (h.value == 0) return std::nullopt;
  std::vector<char> buffer(RF_MAX_DATA);
  int n = rf_find(h.value, std::span<char>(buffer), {callsign.c_str()});
  if (n <= 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::optional<std::vector<std::string>> stored_keywords(const std::string& callsign) {
  Handle h{open_file()};
  if (h.value == 0) return std::nullopt;
  std::vector<char> buffer(RF_MAX_DATA);
  // The find must come first, as it selects the record whose items rf_next_item then walks. The
  // items overwrite the record data in the buffer.
  if (rf_find(h.value, std::span<char>(buffer), {callsign.c_str()}) <= 0) return std::nullopt;
  std::vector<std::string> items;
  for (;;) {
    int n = rf_next_item(h.value, std::span<char>(buffer));
    if (n <= 0) break;
    items.emplace_back(buffer.data(), static_cast<size_t>(n));
  }
  return items;
}

bool store_keywords(const std::string& callsign, const std::vector<std::string>& items) {
  Handle h{open_file()};
  if (h.value == 0) {
    if (rf_create("TALMERON", 1, 1, {2, 6, 0, -1}) == 0) return false;
    h.value = open_file();
    if (h.value == 0) return false;
  }
  std::vector<char> buffer(RF_MAX_DATA);
  if (rf_find(h.value, std::span<char>(buffer), {callsign.c_str()}) <= 0) {
    std::string key = callsign;
    // Brings the key to exactly six bytes: a shorter callsign is padded with NUL, a longer one
    // cut.
    key.resize(6, '\0');
    if (rf_add(h.value, key.data(), 6) == 0) return false;
  }
  // Walks to the end of the chain so that the new items go behind the old ones. The loop stops
  // alike at the end and on an error, and only rf_errno tells them apart.
  while (rf_next_item(h.value, std::span<char>(buffer)) > 0) {
  }
  if (rf_errno != RF_OK) return false;
  for (const auto& item : items) {
    if (rf_add_item(h.value, item.data(), static_cast<int>(item.size())) == 0) return false;
  }
  return true;
}

// Goes from the highest byte down: B3 00 00 00 gives 179. The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended, and at() throws when pos lies too near the end.
int32_t read_le32(const std::string& bytes, size_t pos) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(bytes.at(pos + static_cast<size_t>(i)));
  }
  return static_cast<int32_t>(v);
}

}  // namespace talm_test
