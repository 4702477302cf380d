// Reading a keyword file's records and items in order, and writing them
// into a new file one after another.
#include "admin/keyword_store.h"

#include "kwfile/marker.h"
#include "kwfile/schema.h"
#include "kwfile/users.h"
#include "platform/env.h"
#include "recfile/recfile.h"

namespace talm::admin {

// Carries a keyword file's contents between the record file library and plain values.
// read_contents steps through the records and collects the items of each; write_contents creates a
// file, adds records and items in the same order, closes it and then flushes it through the
// platform layer. Both stop at the first failure and explain it in *error.
bool is_marker(const StoredRecord& record) { return is_marker_key(record.data); }

std::optional<uint32_t> marker_value(const KeywordContents& contents) {
  for (const StoredRecord& record : contents.records) {
    if (is_marker(record) && !record.items.empty()) return parse_marker(record.items.front());
  }
  return std::nullopt;
}

bool read_contents(int handle, KeywordContents* out, std::string* error) {
  out->records.clear();
  std::string data;
  for (KwResult r = first_record(handle, data); r != KwResult::kEnd;
       r = next_record(handle, data)) {
    if (r != KwResult::kOk) {
      *error = "a record cannot be read (library error " + std::to_string(rf_errno) + ")";
      return false;
    }
    StoredRecord record{data, {}};
    // The call names no record, only the handle, so it has to come before next_record moves on. On
    // failure, out keeps the records read so far.
    if (user_keywords(handle, record.items) != KwResult::kOk) {
      *error = "an item of " + callsign_of(record.data) + " cannot be read (library error " +
               std::to_string(rf_errno) + ")";
      return false;
    }
    out->records.push_back(std::move(record));
  }
  return true;
}

bool write_contents(const std::string& path, const KeywordContents& contents, std::string* error) {
  // Returning here skips the removal at the end, so a file that this call failed to create is not
  // deleted.
  if (rf_create(path.c_str(), kKeywordFileChains, kKeywordIndexCount,
                std::span<const int16_t>(kKeywordIndexDefinition)) == 0) {
    *error = "cannot create " + path + " (library error " + std::to_string(rf_errno) + ")";
    return false;
  }
  const int handle = rf_open(path.c_str(), 1, 0);
  bool ok = handle > 0;
  if (!ok) *error = "cannot open the new file " + path;
  for (size_t r = 0; ok && r < contents.records.size(); ++r) {
    const StoredRecord& record = contents.records[r];
    ok = rf_add(handle, record.data.data(), static_cast<int>(record.data.size())) > 0;
    // Each new item follows the one added before it.
    for (size_t i = 0; ok && i < record.items.size(); ++i) {
      ok =
          rf_add_item(handle, record.items[i].data(), static_cast<int>(record.items[i].size())) > 0;
    }
    if (!ok) *error = "cannot write the record of " + callsign_of(record.data) + " into " + path;
  }
  // The order of the tests matters: an open handle is closed even after a failed write, and the
  // final test of ok keeps the earlier error text from being overwritten.
  if (handle > 0 && rf_close(handle) == 0 && ok) {
    ok = false;
    *error = "cannot close " + path;
  }
  if (ok) {
    // The file object lives only in this block, so it is gone before a failed file is removed
    // below.
    std::unique_ptr<File> file = env().open(path, Access::kReadWrite, nullptr);
    ok = file && file->sync() && file->close();
    if (!ok) *error = "cannot flush " + path + " to the disk";
  }
  if (!ok) env().remove(path);
  return ok;
}

}  // namespace talm::admin
