// The directory walk: buffered reads of many records at a time, the filter
// on type, status and number, and the keyword tests.
#include "scanner/directory_walk.h"

#include "platform/env.h"
#include "scanner/keyword_match.h"

namespace talm {

namespace {
// Records read per call: about 50 KB.
constexpr uint64_t kRecordsPerRead = 256;
}  // namespace

// Walks the bulletin directory once for a set of keywords and collects the records that match. The
// search gives the starting record, the walk reads blocks from there and filters each record on
// its head, and those left are decoded in full and handed to a callback that runs the keyword
// tests. The caller's new_last is updated along the way and keeps its old value when no record is
// read.
bool is_eligible(const DirRecord& record) {
  return record.type == 'B' && record.status != 'K' && record.status != 'A';
}

bool test_record(DirRecord& record, const std::string& mail_prefix,
                 std::span<const std::string> keywords, MessageTexts* texts) {
  // The message text is consulted last, only when neither field of the record itself matched.
  if (match_to(record.to, keywords) || match_text(record.subject, keywords)) return true;
  return texts ? match_message_file(record.number, mail_prefix, keywords, *texts)
               : match_message_file(record.number, mail_prefix, keywords);
}

void walk_new_bulletins(File& directory, uint32_t last, std::optional<uint32_t>& new_last,
                        const std::function<void(DirRecord&)>& test) {
  uint64_t index = find_start_record(directory, last);
  std::string buffer(kRecordsPerRead * kDirRecordSize, '\0');
  for (;;) {
    long long got = directory.read_at(static_cast<long long>(index * kDirRecordSize), buffer);
    if (got < kDirRecordSize) break;  // the end, a partial record or an error
    uint64_t whole = static_cast<uint64_t>(got) / kDirRecordSize;
    for (uint64_t i = 0; i < whole; ++i) {
      std::span<const char, kDirRecordSize> bytes(buffer.data() + i * kDirRecordSize,
                                                  kDirRecordSize);
      DirRecord head = decode_dir_head(bytes);
      // Set before the filter, so killed, archived and already reported records move it too.
      new_last = head.number;
      if (head.number <= last || !is_eligible(head)) continue;
      DirRecord record = decode_dir_record(bytes);
      test(record);
    }
    // Advances by whole records only: a read of 500 bytes handles 2, and the next read starts
    // again at the third.
    index += whole;
  }
}

WalkResult walk_directory(const std::string& dirmes_path, const std::string& mail_prefix,
                          uint32_t last, std::span<const std::string> keywords,
                          std::optional<uint32_t>& new_last, MessageTexts* texts) {
  WalkResult result;
  std::unique_ptr<File> dir = env().open(dirmes_path, Access::kRead, nullptr);
  if (!dir) return result;
  result.opened = true;
  walk_new_bulletins(*dir, last, new_last, [&](DirRecord& record) {
    // The record can be moved from because the walk decodes a fresh one for each call and does not
    // use it afterwards.
    if (test_record(record, mail_prefix, keywords, texts))
      result.matches.push_back(std::move(record));
  });
  dir->close();
  return result;
}

}  // namespace talm
