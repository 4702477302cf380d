// Damaged keyword files as ordinary inputs: a sound file with users and
// keywords gets random bytes overwritten (or is cut short), and then every
// operation is tried on it. Whatever each call answers, none may crash (the
// sanitizer build runs this too), hang, or read or write outside the file,
// and every walk must end by itself.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "recfile/recfile.h"
#include "testsupport/temp_dir.h"

namespace {

std::string read_all(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const char* name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string user(int i) {
  std::string s = "Q" + std::to_string(i % 10) + static_cast<char>('A' + i % 26) +
                  static_cast<char>('A' + (i / 26) % 26);
  s.resize(6, '\0');
  return s;
}

// A sound keyword file: 40 users (keys sharing prefixes, so there are nodes)
// with up to four keywords each, a marker, and some deletes.
std::string sound_file() {
  rf_create("TALMERON", 1, 1, {2, 6, 0, -1});
  const int h = rf_open("TALMERON", 1, 0);
  rf_add(h, "111111", 6);
  rf_add_item(h, "   123", 6);
  for (int i = 0; i < 40; ++i) {
    const std::string u = user(i);
    rf_add(h, u.data(), 6);
    for (int k = 0; k < i % 5; ++k) {
      const std::string w = "WORD" + std::to_string(k);
      rf_add_item(h, w.data(), static_cast<int>(w.size()));
    }
  }
  char buf[6];
  for (int i = 0; i < 40; i += 7) {
    const std::string u = user(i);
    if (rf_find(h, buf, {u.c_str()}) > 0) rf_delete(h, buf);
  }
  rf_close(h);
  return read_all("TALMERON.fil");
}

class CorruptionTest : public ::testing::TestWithParam<int> {};

TEST_P(CorruptionTest, EveryOperationAnswersAndEnds) {
  talm::TempDir dir;
  const std::string sound = sound_file();
  std::mt19937 rng(static_cast<unsigned>(GetParam()));
  auto uniform = [&](size_t lo, size_t hi) {
    return std::uniform_int_distribution<size_t>(lo, hi)(rng);
  };

  std::string bytes = sound;
  if (GetParam() % 10 == 0) {
    bytes.resize(uniform(0, bytes.size() - 1));  // cut short
  } else {
    const size_t hits = uniform(1, 8);
    for (size_t k = 0; k < hits; ++k) {
      const size_t at = uniform(0, bytes.size() - 1);
      // Small values, minus signs and real positions are the telling ones.
      const int kind = static_cast<int>(uniform(0, 3));
      const char value = kind == 0   ? static_cast<char>(uniform(0, 255))
                         : kind == 1 ? static_cast<char>(0xFF)
                         : kind == 2 ? '\0'
                                     : static_cast<char>(uniform(0, 8) * 21);
      bytes[at] = value;
    }
  }
  write_all("TALMERON.fil", bytes);

  const int h = rf_open("TALMERON", 1, 0);
  if (h == 0) {
    EXPECT_NE(rf_errno, RF_OK);
    EXPECT_EQ(read_all("TALMERON.fil"), bytes) << "a refused open changed the file";
    return;
  }
  // Every walk is bounded by what the file can hold; a damaged file may
  // deliver garbage, but the walk ends by itself.
  const long cap = static_cast<long>(bytes.size()) * 2 + 1000;
  char rec[64];
  char item[64];
  long steps = 0;
  while (rf_next(h, rec) > 0 && steps < cap) {
    ++steps;
    long items = 0;
    while (rf_next_item(h, item) > 0 && items < cap) ++items;
    ASSERT_LT(items, cap) << "an item walk did not end";
  }
  ASSERT_LT(steps, cap) << "the walk in key order did not end";

  for (int i = 0; i < 40; ++i) {
    const std::string u = user(i);
    if (rf_find(h, rec, {u.c_str()}) > 0) {
      long items = 0;
      while (rf_next_item(h, item) > 0 && items < cap) ++items;
      ASSERT_LT(items, cap);
      if (i % 3 == 0) rf_add_item(h, "NEW", 3);
      if (i % 4 == 0 && rf_next_item(h, item) >= 0) rf_delete(h, item);
      if (i % 5 == 0) rf_rewrite(h, u.data(), 6);
    }
    rf_find_from(h, rec, {u.c_str()});
  }
  const std::string fresh = user(77);
  if (rf_add(h, fresh.data(), 6) == 1) rf_add_item(h, "ADDED", 5);
  if (rf_find(h, rec, {"111111"}) > 0 && rf_next_item(h, item) > 0) {
    rf_rewrite(h, "1234567", 7);
  }
  rf_close(h);

  // The file only grows, and what was there before the damage is never cut.
  const std::string after = read_all("TALMERON.fil");
  EXPECT_GE(after.size(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Seeds, CorruptionTest, ::testing::Range(1, 301));

}  // namespace
