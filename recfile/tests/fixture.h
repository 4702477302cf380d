// Shared helpers for the record file tests: the keyword file in a fresh
// temp folder, the bytes of a file and patches to them, the expected bytes
// of nodes and elements, walks in key order and along an item chain, and the
// position of a handle's current element.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recfile/checker.h"
#include "recfile/recfile.h"
#include "testsupport/temp_dir.h"

namespace rf::test {

// The keyword file: item chains, one index of alphabet 2 with one key part
// of length 6 at offset 0. Its root lies at 16 and is 163 bytes long, the
// first element lies at 179, and a 6-byte record takes 21 bytes.
inline constexpr const char* kName = "TALMERON";
inline constexpr const char* kFile = "TALMERON.fil";
inline constexpr int32_t kRoot = 16;
inline constexpr int kAlnumSlots = 40;
inline constexpr int kAlnumNode = 163;
inline constexpr int32_t kFirstElement = 179;
inline constexpr int kChainHeader = 8;
inline constexpr int kRecordSize = 6 + kChainHeader + 7;

inline int create_keyword_file() { return rf_create(kName, 1, 1, {2, 6, 0, -1}); }

// A callsign as the keyword file stores it: padded with NULs to 6 bytes.
inline std::string callsign(std::string_view s) {
  std::string r(s);
  r.resize(6, '\0');
  return r;
}

// --- Bytes -------------------------------------------------------------------

inline std::string file_bytes(const std::string& name = kFile) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string le16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return le16(static_cast<int>(u & 0xFFFF)) + le16(static_cast<int>(u >> 16));
}
inline int get16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b.at(at)) | (static_cast<uint8_t>(b.at(at + 1)) << 8);
}
inline int32_t get32(const std::string& b, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(get16(b, at)) |
                              (static_cast<uint32_t>(get16(b, at + 2)) << 16));
}

// Overwrites bytes of a closed file in place.
inline void patch(const std::string& name, long pos, const std::string& bytes) {
  std::string all = file_bytes(name);
  ASSERT_LE(pos + bytes.size(), all.size()) << "patch past the end";
  all.replace(static_cast<size_t>(pos), bytes.size(), bytes);
  write_file(name, all);
}

// A trie node as stored: tag, slots (those not given are 0), total_size.
inline std::string node_bytes(char tag, int slot_count, const std::map<int, int32_t>& slots) {
  std::string b(1, tag);
  for (int s = 0; s < slot_count; ++s) {
    auto it = slots.find(s);
    b += le32(it == slots.end() ? 0 : it->second);
  }
  return b + le16(4 * slot_count + 3);
}

// The keyword file's header and descriptor area (16 bytes).
inline std::string keyword_frame() {
  return std::string("\x55\x4B\x01\x00\x0A\x00", 6) +
         std::string("\x10\x00\x02\x00\x01\x00\x06\x00\x00\x00", 10);
}

// An element of a file with item chains as stored.
inline std::string element_bytes(uint8_t status, int32_t back, int32_t forward,
                                 const std::string& data, const std::string& slack = "") {
  const int total = static_cast<int>(data.size() + slack.size()) + kChainHeader + 7;
  return std::string(1, static_cast<char>(status)) + le32(back) + le32(forward) +
         le16(static_cast<int>(data.size())) + le16(static_cast<int>(slack.size())) + data + slack +
         le16(total);
}

// Offsets inside an element of a file with item chains.
inline constexpr int kBack = 1;
inline constexpr int kForward = 5;
inline constexpr int kDataLength = 9;
inline constexpr int kSlackLength = 11;
inline constexpr int kData = 13;

// Offset of slot s inside a node.
inline long slot_at(int32_t node_position, int s) { return node_position + 1 + 4L * s; }

// --- The library's state ------------------------------------------------------

inline int32_t current_position(int handle) { return rf::current_position(handle); }

// Adds the record for call with the items words, in order, and returns the
// positions of the record and of each item, then 0 for the end of the chain.
inline std::vector<int32_t> add_record_with_items(int handle, std::string_view call,
                                                  const std::vector<std::string>& words) {
  const std::string r = callsign(call);
  EXPECT_EQ(rf_add(handle, r.data(), 6), 1);
  std::vector<int32_t> pos = {current_position(handle)};
  for (const std::string& w : words) {
    EXPECT_EQ(rf_add_item(handle, w.data(), static_cast<int>(w.size())), 1);
    pos.push_back(current_position(handle));
  }
  pos.push_back(0);
  return pos;
}

// --- Walks --------------------------------------------------------------------

struct KeyWalk {
  std::vector<std::string> records;
  int end_errno = RF_OK;  // rf_errno of the call that ended the walk
  bool ended = false;     // false: the walk was cut off at the limit
};

// Steps with rf_next from the current state until a call fails.
inline KeyWalk walk_on(int handle, size_t limit = 1000) {
  KeyWalk w;
  std::vector<char> buf(64);
  while (w.records.size() < limit) {
    const int n = rf_next(handle, buf);
    if (n <= 0) {
      w.end_errno = rf_errno;
      w.ended = true;
      return w;
    }
    w.records.emplace_back(buf.data(), static_cast<size_t>(n));
  }
  return w;
}

// Every record of the current index in key order, from the first.
inline KeyWalk walk_all(int handle, size_t limit = 1000) {
  std::vector<char> buf(64);
  const int n = rf_find_from(handle, buf, {""});
  if (n <= 0) {
    KeyWalk w;
    w.end_errno = rf_errno;
    w.ended = true;
    return w;
  }
  KeyWalk w = walk_on(handle, limit);
  w.records.insert(w.records.begin(), std::string(buf.data(), static_cast<size_t>(n)));
  return w;
}

// The items from the current element on, with rf_next_item until it
// returns 0; *end_errno receives rf_errno of that last call.
inline std::vector<std::string> items_on(int handle, int* end_errno = nullptr,
                                         size_t limit = 1000) {
  std::vector<std::string> items;
  std::vector<char> buf(64);
  while (items.size() < limit) {
    const int n = rf_next_item(handle, buf);
    if (n <= 0) break;
    items.emplace_back(buf.data(), static_cast<size_t>(n));
  }
  if (end_errno != nullptr) *end_errno = rf_errno;
  return items;
}

// The items of the record with the given callsign (empty when not found).
inline std::vector<std::string> items_of(int handle, const char* key) {
  std::vector<char> buf(64);
  if (rf_find(handle, buf, {key}) <= 0) return {};
  return items_on(handle);
}

// Follows the forward links on disk from the element at pos, checking that
// each item's back link names the element before it; returns the items'
// positions.
inline std::vector<int32_t> chain_on_disk(const std::string& bytes, int32_t pos) {
  std::vector<int32_t> chain;
  int32_t before = pos;
  for (int32_t at = get32(bytes, static_cast<size_t>(pos) + kForward); at != 0;
       at = get32(bytes, static_cast<size_t>(at) + kForward)) {
    EXPECT_LT(chain.size(), 1000u) << "chain loops";
    if (chain.size() >= 1000) break;
    EXPECT_EQ(get32(bytes, static_cast<size_t>(at) + kBack), before) << "at " << at;
    EXPECT_EQ(static_cast<uint8_t>(bytes.at(static_cast<size_t>(at))), RF_STATUS_ITEM)
        << "at " << at;
    chain.push_back(at);
    before = at;
  }
  return chain;
}

// --- Fixture ------------------------------------------------------------------

// A fresh temp folder holding a new keyword file, open for writing.
class KeywordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(create_keyword_file(), 1);
    h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0) << rf_errno;
  }
  void TearDown() override {
    if (h > 0) rf_close(h);
  }

  // Closes and opens the file again, writable or not.
  void reopen(int writable = 1) {
    ASSERT_EQ(rf_close(h), 1);
    h = rf_open(kName, writable, 0);
    ASSERT_GT(h, 0) << rf_errno;
  }

  // Adds a user record; returns its position.
  int32_t add(const char* key) {
    const std::string r = callsign(key);
    EXPECT_EQ(rf_add(h, r.data(), static_cast<int>(r.size())), 1) << key << " " << rf_errno;
    return current_position(h);
  }
  // Adds an item after the current element; returns its position.
  int32_t add_item(const std::string& data) {
    EXPECT_EQ(rf_add_item(h, data.data(), static_cast<int>(data.size())), 1)
        << data << " " << rf_errno;
    return current_position(h);
  }
  // Finds a user record and makes it current; returns its data as stored.
  std::vector<char> find(const char* key) {
    std::vector<char> buf(64);
    const int n = rf_find(h, buf, {key});
    EXPECT_GT(n, 0) << key << " " << rf_errno;
    buf.resize(static_cast<size_t>(std::max(n, 0)));
    return buf;
  }
  void expect_sound() {
    const rf::TrieCheck c = rf::check_tries(h);
    EXPECT_TRUE(c.ok) << c.problem;
  }

  talm::TempDir dir;
  int h = 0;
};

}  // namespace rf::test
