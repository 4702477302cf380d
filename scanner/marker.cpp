// Reading and storing the last-scanned marker through the record file
// library.
#include "scanner/marker.h"

#include <cstdint>
#include <vector>

#include "recfile/recfile.h"

namespace talm {

namespace {
// Serves both as the length of kMarkerKey and of kInitialItem, so the two must stay equally long.
constexpr int kRecordLength = 6;
const char kInitialItem[] = "     0";
}  // namespace

std::string format_marker(uint32_t value) {
  std::string digits = std::to_string(value);
  // 42 becomes four spaces and "42", while 1234567 skips the padding, since 6 - 7 would wrap
  // around in size_t.
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), ' ');
  return digits;
}

uint32_t parse_marker(std::string_view item) {
  size_t i = 0;
  while (i < item.size() && (item[i] == ' ' || item[i] == '\t' || item[i] == '\n' ||
                             item[i] == '\r' || item[i] == '\v' || item[i] == '\f')) {
    ++i;
  }
  uint64_t value = 0;
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(item[i] - '0');
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow however long the digit run is. "4294967296" stops here at its
    // tenth digit.
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

uint32_t read_marker(int handle) {
  std::vector<char> record(RF_MAX_DATA);
  if (rf_find(handle, record, {kMarkerKey}) > 0) {
    std::vector<char> item(RF_MAX_DATA);
    int n = rf_next_item(handle, item);
    if (n > 0) return parse_marker(std::string_view(item.data(), static_cast<size_t>(n)));
    rf_add_item(handle, kInitialItem, kRecordLength);
    return 0;
  }
  // The item goes in only behind a marker record that was really added: a
  // failed find may have left another user's record current.
  if (rf_add(handle, kMarkerKey, kRecordLength) > 0) {
    rf_add_item(handle, kInitialItem, kRecordLength);
  }
  // Reached whether or not the adds succeeded; the caller gets 0 either way.
  return 0;
}

bool store_marker(int handle, uint32_t value) {
  std::string text = format_marker(value);
  int length = static_cast<int>(text.size());
  std::vector<char> record(RF_MAX_DATA);
  if (rf_find(handle, record, {kMarkerKey}) > 0) {
    std::vector<char> item(RF_MAX_DATA);
    // rf_rewrite takes no item position, so the rf_next_item call before it is what selects the
    // first item.
    if (rf_next_item(handle, item) > 0) return rf_rewrite(handle, text.data(), length) > 0;
    return rf_add_item(handle, text.data(), length) > 0;
  }
  // The && keeps the item from being added when the marker record was not, as in read_marker.
  return rf_add(handle, kMarkerKey, kRecordLength) > 0 &&
         rf_add_item(handle, text.data(), length) > 0;
}

}  // namespace talm
