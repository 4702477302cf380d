// Decoding and encoding of DIRMES.SYS records, and the binary search on the
// message number.
#include "scanner/dir_record.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace talm {

namespace {

// Converts between the 194 raw bytes of a directory record and DirRecord, and finds where a walk
// should start. These offsets and rooms are shared by the decoders and the encoder, so a change
// here moves a field for both. The full decoder builds on the head decoder and adds the three
// texts. The search reads one record at a time and takes just the number from it.
constexpr size_t kTypeAt = 0;
constexpr size_t kStatusAt = 1;
constexpr size_t kNumberAt = 2;
constexpr size_t kLengthAt = 6;
constexpr size_t kFromAt = 62;
constexpr size_t kFromRoom = 7;
constexpr size_t kToAt = 69;
constexpr size_t kToRoom = 20;
constexpr size_t kSubjectAt = 89;
constexpr size_t kSubjectRoom = kDirRecordSize - kSubjectAt;

// Lowest byte first: 2C 01 00 00 gives 44 + 256 = 300. The step through unsigned char keeps a byte
// of 0x80 or more from being sign-extended into the higher bits.
uint32_t get_u32(std::span<const char, kDirRecordSize> bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return v;
}

void put_u32(std::string& bytes, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The text at at, up to its NUL or to the end of its room.
std::string get_text(std::span<const char, kDirRecordSize> bytes, size_t at, size_t room) {
  const char* start = bytes.data() + at;
  const void* nul = std::memchr(start, 0, room);
  size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : room;
  return std::string(start, n);
}

void put_text(std::string& bytes, size_t at, size_t room, const std::string& text) {
  // Replaces as many bytes as it inserts, so the record keeps its size and later offsets stay
  // valid.
  bytes.replace(at, std::min(room, text.size()), text.substr(0, room));
}

}  // namespace

DirRecord decode_dir_head(std::span<const char, kDirRecordSize> bytes) {
  DirRecord r;
  r.type = bytes[kTypeAt];
  r.status = bytes[kStatusAt];
  r.number = get_u32(bytes, kNumberAt);
  r.length = get_u32(bytes, kLengthAt);
  return r;
}

DirRecord decode_dir_record(std::span<const char, kDirRecordSize> bytes) {
  DirRecord r = decode_dir_head(bytes);
  r.from = get_text(bytes, kFromAt, kFromRoom);
  r.to = get_text(bytes, kToAt, kToRoom);
  r.subject = get_text(bytes, kSubjectAt, kSubjectRoom);
  return r;
}

std::string encode_dir_record(const DirRecord& record) {
  std::string bytes(kDirRecordSize, '\0');
  bytes[kTypeAt] = record.type;
  bytes[kStatusAt] = record.status;
  put_u32(bytes, kNumberAt, record.number);
  put_u32(bytes, kLengthAt, record.length);
  put_text(bytes, kFromAt, kFromRoom, record.from);
  put_text(bytes, kToAt, kToRoom, record.to);
  put_text(bytes, kSubjectAt, kSubjectRoom, record.subject);
  return bytes;
}

uint64_t dir_record_count(File& directory) {
  long long size = directory.size();
  if (size <= 0) return 0;
  // The division drops a partial record at the end: 400 bytes count as 2 records.
  return static_cast<uint64_t>(size) / kDirRecordSize;
}

// Relies on numbers rising through the file. With records 1 to 4 numbered 10, 20, 30, 40 and last
// 25, the count is 5: mid 2 (20) raises lo to 2, mid 3 (30) lowers hi to 3, and the next mid
// equals lo, so 2 is returned.
uint64_t find_start_record(File& directory, uint32_t last) {
  uint64_t lo = 0;
  uint64_t hi = dir_record_count(directory);
  std::array<char, kDirRecordSize> bytes{};
  for (;;) {
    uint64_t mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    long long got = directory.read_at(static_cast<long long>(mid * kDirRecordSize), bytes);
    if (got != kDirRecordSize) break;
    uint32_t number = get_u32(bytes, kNumberAt);
    if (number == last) return mid;
    if (number > last) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  // lo is still 0 when no record below last was met, or when there are fewer than two records; the
  // result may then lie past the end of the file.
  return lo == 0 ? 1 : lo;
}

}  // namespace talm
