// TALMADM's test helpers.
#include "admin/tests/admin_fixture.h"

#include <sstream>

#include "admin/cli.h"
#include "admin/record_image.h"
#include "kwfile/marker.h"
#include "kwfile/schema.h"
#include "platform/env.h"
#include "recfile/recfile.h"

namespace talm::admin::test {

// Tests describe a keyword file as plain contents, make_file writes it through write_contents, and
// element_position then finds where a record or item landed, so that patch can overwrite bytes
// there. admin runs a subcommand in this process and hands back its status and both streams.
// contents_of reads the result through the record file library, a second view beside the raw bytes
// of read_bytes.
StoredRecord user(const std::string& callsign, std::vector<std::string> keywords) {
  return {record_data(callsign), std::move(keywords)};
}

StoredRecord marker(uint32_t value) { return {kMarkerKey, {format_marker(value)}}; }

void make_file(const KeywordContents& contents, const std::string& path) {
  env().remove(path);
  std::string error;
  ASSERT_TRUE(write_contents(path, contents, &error)) << error;
}

KeywordContents standard_contents() {
  return {{marker(4140), user("G0ABC", {"SAT", "ORBIT", "APRS"}), user("G0XYZ", {"DX"}),
           user("W1AW", {})}};
}

std::string read_bytes(const std::string& path) { return read_file(path); }

void write_bytes(const std::string& bytes, const std::string& path) { write_file(path, bytes); }

void patch(int64_t pos, const std::string& bytes, const std::string& path) {
  std::string b = read_bytes(path);
  ASSERT_LE(pos + static_cast<int64_t>(bytes.size()), static_cast<int64_t>(b.size()));
  b.replace(static_cast<size_t>(pos), bytes.size(), bytes);
  write_bytes(b, path);
}

std::string le16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string le32(int32_t v) {
  // Going through unsigned gives a negative link its two's complement bytes: -16 becomes FFFFFFF0
  // and is written as F0 FF FF FF.
  const auto u = static_cast<uint32_t>(v);
  return le16(static_cast<int>(u & 0xFFFF)) + le16(static_cast<int>(u >> 16));
}

int64_t element_position(const std::string& data, const std::string& path) {
  const RecordImage image(read_bytes(path));
  for (const RecordImage::Piece& piece : image.pieces()) {
    if (piece.kind != RecordImage::Piece::kElement) continue;
    const std::optional<Element> e = image.element_at(piece.position);
    // A deleted element may still hold its old text, so it must not be taken for the live one.
    // When two live elements have the same data, the first in the file wins.
    if (e && !e->is_deleted() && e->data == data) return piece.position;
  }
  return -1;
}

AdminRun admin(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  AdminRun run;
  run.status = run_admin(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

KeywordContents contents_of(const std::string& path) {
  KeywordContents contents;
  const int handle = rf_open(path.c_str(), 0, 0);
  EXPECT_GT(handle, 0) << rf_errno;
  std::string error;
  EXPECT_TRUE(read_contents(handle, &contents, &error)) << error;
  rf_close(handle);
  return contents;
}

}  // namespace talm::admin::test
