// Helpers for TALMADM's tests: a fresh folder per test holding a keyword
// file built from plain contents, the file's bytes and patches to them,
// where each record and item lies, and runs of the subcommands in process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "admin/keyword_store.h"
#include "testsupport/temp_dir.h"

namespace talm::admin::test {

inline constexpr const char* kFile = "TALMERON.fil";

// A user record: the callsign padded with NULs to 6 bytes, and its items.
StoredRecord user(const std::string& callsign, std::vector<std::string> keywords);
// The marker record with its item for value ("%6lu").
StoredRecord marker(uint32_t value);

// Writes contents as the keyword file path (removing an older one).
void make_file(const KeywordContents& contents, const std::string& path = kFile);
// The standard fixture: the marker 4140 and G0ABC (SAT, ORBIT, APRS),
// G0XYZ (DX), W1AW (no keywords), written in key order.
KeywordContents standard_contents();

std::string read_bytes(const std::string& path = kFile);
void write_bytes(const std::string& bytes, const std::string& path = kFile);
// Overwrites bytes at pos.
void patch(int64_t pos, const std::string& bytes, const std::string& path = kFile);
std::string le16(int v);
std::string le32(int32_t v);

// The position of the live element whose data is data (a record's 6 bytes
// or an item's text), found by cutting the file into pieces; -1 when none.
int64_t element_position(const std::string& data, const std::string& path = kFile);
inline std::string record_data(const std::string& callsign) {
  std::string d = callsign;
  d.resize(6, '\0');
  return d;
}

struct AdminRun {
  int status = -1;
  std::string out;
  std::string err;
};
// Runs TALMADM with args in the current folder, in this process.
AdminRun admin(const std::vector<std::string>& args);

// The contents of the keyword file as the library reads it.
KeywordContents contents_of(const std::string& path = kFile);

// A test inside a fresh folder.
class AdminTest : public ::testing::Test {
 protected:
  TempDir dir;
};

}  // namespace talm::admin::test
