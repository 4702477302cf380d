// Randomized tests of the record file against a simple model: a list of
// live records with their items, and for each index the records sorted by
// an independent rendering of key order. Files get several indexes, all
// four alphabets, multi-part keys, keys that share long prefixes, keys that
// are prefixes of others and keys that are equal only by case folding.
// After every batch the tries are checked and the whole file is walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "recfile/checker.h"
#include "recfile/recfile.h"
#include "testsupport/temp_dir.h"

namespace {

struct Part {
  int length;
  int offset;
};
struct Index {
  int alphabet;
  std::vector<Part> parts;
};

// Key order, written out again from the alphabet tables: a key is the
// sequence of its bytes' symbols.
int symbol(int alphabet, unsigned char b) {
  if (b == 0) return 1;
  switch (alphabet) {
    case 0:
      if (b == ' ') return 3;
      if (b >= 'A' && b <= 'Z') return 4 + b - 'A';
      if (b >= 'a' && b <= 'z') return 4 + b - 'a';
      return 2;
    case 1:
      if (b >= '0' && b <= '9') return 3 + b - '0';
      return 2;
    case 2:
      if (b == ' ') return 3;
      if (b >= '0' && b <= '9') return 4 + b - '0';
      if (b >= 'A' && b <= 'Z') return 14 + b - 'A';
      if (b >= 'a' && b <= 'z') return 14 + b - 'a';
      return 2;
    default:
      return (b >= 0x20 && b <= 0x7F) ? b - 0x1D : 2;
  }
}

using Symbols = std::vector<int>;

// The packed key: each part's text up to its first NUL, at most its length;
// a short part leaves one NUL behind it.
std::string key_bytes(const Index& ix, const std::string& data) {
  size_t total = 0;
  for (const Part& p : ix.parts) total += static_cast<size_t>(p.length);
  std::string key(total, '\0');
  size_t at = 0;
  for (const Part& p : ix.parts) {
    size_t k = 0;
    while (k < static_cast<size_t>(p.length) && p.offset + k < data.size() &&
           data[p.offset + k] != '\0') {
      key[at + k] = data[p.offset + k];
      ++k;
    }
    at += k == static_cast<size_t>(p.length) ? k : k + 1;
  }
  return key;
}

Symbols key_of(const Index& ix, const std::string& data) {
  Symbols s;
  for (char c : key_bytes(ix, data))
    s.push_back(symbol(ix.alphabet, static_cast<unsigned char>(c)));
  return s;
}

// The texts of the key parts, as a search passes them.
std::vector<std::string> part_texts(const Index& ix, const std::string& data) {
  std::vector<std::string> texts;
  for (const Part& p : ix.parts) {
    std::string t;
    for (int k = 0;
         k < p.length && p.offset + k < static_cast<int>(data.size()) && data[p.offset + k] != '\0';
         ++k) {
      t.push_back(data[p.offset + k]);
    }
    texts.push_back(t);
  }
  return texts;
}

struct Record {
  std::string data;  // as stored, after the fill
  std::vector<std::string> items;
};

class Model {
 public:
  Model(std::vector<Index> indexes, int current) : indexes_(std::move(indexes)), current_(current) {
    for (const Index& ix : indexes_) {
      for (const Part& p : ix.parts) {
        min_record_ = std::max(min_record_, p.offset + p.length);
        min_fill_ = std::max(min_fill_, p.offset + 1);
      }
    }
  }

  std::string fill(const std::string& data) const {
    if (static_cast<int>(data.size()) >= min_record_) return data;
    std::string buf(static_cast<size_t>(min_record_), '\0');
    std::copy(data.begin(), data.end(), buf.begin());
    int m = std::max(static_cast<int>(data.size()), min_fill_);
    if (buf[static_cast<size_t>(m - 1)] != '\0') ++m;
    buf.resize(static_cast<size_t>(m));
    return buf;
  }

  // The first index that already holds the key of data, skipping record
  // `self`; -1 when none.
  int duplicate_index(const std::string& stored, int self, bool highest) const {
    int found = -1;
    for (int i = 0; i < static_cast<int>(indexes_.size()); ++i) {
      const Symbols k = key_of(indexes_[static_cast<size_t>(i)], stored);
      for (size_t r = 0; r < records.size(); ++r) {
        if (static_cast<int>(r) == self) continue;
        if (key_of(indexes_[static_cast<size_t>(i)], records[r].data) == k) {
          if (!highest) return i;
          found = i;
        }
      }
    }
    return found;
  }

  // Record numbers in key order of the current index.
  std::vector<size_t> order() const {
    std::vector<size_t> o(records.size());
    for (size_t i = 0; i < o.size(); ++i) o[i] = i;
    const Index& ix = indexes_[static_cast<size_t>(current_)];
    std::sort(o.begin(), o.end(), [&](size_t a, size_t b) {
      return key_of(ix, records[a].data) < key_of(ix, records[b].data);
    });
    return o;
  }

  const Index& current_index() const { return indexes_[static_cast<size_t>(current_)]; }
  const std::vector<Index>& indexes() const { return indexes_; }
  int min_record() const { return min_record_; }

  std::vector<Record> records;

 private:
  std::vector<Index> indexes_;
  int current_;
  int min_record_ = 1;
  int min_fill_ = 1;
};

int find_with(int handle, std::span<char> buf, const std::vector<std::string>& s, bool from) {
  auto call = [&](std::initializer_list<const char*> keys) {
    return from ? rf_find_from(handle, buf, keys) : rf_find(handle, buf, keys);
  };
  switch (s.size()) {
    case 1:
      return call({s[0].c_str()});
    case 2:
      return call({s[0].c_str(), s[1].c_str()});
    default:
      return call({s[0].c_str(), s[1].c_str(), s[2].c_str()});
  }
}

class ModelTest : public ::testing::TestWithParam<int> {
 protected:
  std::mt19937 rng{static_cast<unsigned>(GetParam())};

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(int percent) { return uniform(1, 100) <= percent; }

  std::vector<Index> random_indexes() {
    std::vector<Index> out(static_cast<size_t>(uniform(1, 3)));
    for (Index& ix : out) {
      ix.alphabet = uniform(0, 3);
      const int parts = uniform(1, 3);
      for (int p = 0; p < parts; ++p) ix.parts.push_back({uniform(1, 6), uniform(0, 8)});
    }
    return out;
  }

  // Bytes that fold together, bytes no alphabet lists, NULs that end parts
  // early, and few enough of them that keys share long prefixes.
  std::string random_data(int min_length) {
    static const char palette[] = {'A', 'a', 'B', 'b', 'G',  '0', '1',
                                   '9', ' ', '-', '/', '\0', '~', static_cast<char>(0xC4)};
    const int narrow = uniform(2, static_cast<int>(sizeof(palette)));
    std::string s(static_cast<size_t>(uniform(1, min_length + 3)), 'A');
    for (char& c : s) c = palette[uniform(0, narrow - 1)];
    return s;
  }

  std::string random_item() {
    std::string s(static_cast<size_t>(uniform(1, 20)), 'x');
    for (char& c : s) c = static_cast<char>(uniform('!', 'z'));
    return s;
  }

  // Makes record r current by finding it under its key.
  void find_record(int handle, const Model& m, size_t r) {
    char buf[64];
    const int got = find_with(handle, buf, part_texts(m.current_index(), m.records[r].data), false);
    ASSERT_EQ(got, static_cast<int>(m.records[r].data.size())) << "rf_errno " << rf_errno;
    ASSERT_EQ(std::string(buf, static_cast<size_t>(got)), m.records[r].data);
  }

  void check_items(int handle, const Record& rec) {
    char item[64];
    for (const std::string& want : rec.items) {
      const int n = rf_next_item(handle, item);
      ASSERT_EQ(n, static_cast<int>(want.size())) << "rf_errno " << rf_errno;
      ASSERT_EQ(std::string(item, static_cast<size_t>(n)), want);
    }
    ASSERT_EQ(rf_next_item(handle, item), 0);
    ASSERT_EQ(rf_errno, RF_OK);
  }

  // Walks the whole current index from the start, items included.
  void check_walk(int& handle, const Model& m, int index) {
    ASSERT_EQ(rf_close(handle), 1);
    handle = rf_open("MODEL", 1, index);
    ASSERT_GT(handle, 0) << "rf_errno " << rf_errno;
    char buf[64];
    for (size_t r : m.order()) {
      const int got = rf_next(handle, buf);
      ASSERT_EQ(got, static_cast<int>(m.records[r].data.size())) << "rf_errno " << rf_errno;
      ASSERT_EQ(std::string(buf, static_cast<size_t>(got)), m.records[r].data);
      check_items(handle, m.records[r]);
    }
    ASSERT_EQ(rf_next(handle, buf), 0);
    ASSERT_EQ(rf_errno, RF_END_OF_INDEX);
    const rf::TrieCheck check = rf::check_tries(handle);
    ASSERT_TRUE(check.ok) << check.problem;
    for (long n : check.records) ASSERT_EQ(n, static_cast<long>(m.records.size()));
  }
};

TEST_P(ModelTest, RandomOperationsMatchTheModel) {
  talm::TempDir dir;
  std::vector<Index> indexes = random_indexes();
  std::vector<int16_t> definition;
  for (const Index& ix : indexes) {
    definition.push_back(static_cast<int16_t>(ix.alphabet));
    for (const Part& p : ix.parts) {
      definition.push_back(static_cast<int16_t>(p.length));
      definition.push_back(static_cast<int16_t>(p.offset));
    }
    definition.push_back(-1);
  }
  ASSERT_EQ(rf_create("MODEL", 1, static_cast<int>(indexes.size()), definition), 1);
  const int current = uniform(0, static_cast<int>(indexes.size()) - 1);
  int handle = rf_open("MODEL", 1, current);
  ASSERT_GT(handle, 0);
  Model m(indexes, current);
  char buf[64];

  for (int batch = 0; batch < 12; ++batch) {
    for (int op = 0; op < 40; ++op) {
      const int what = uniform(0, 99);
      if (what < 35 || m.records.empty()) {
        // Add a record.
        const std::string data = random_data(m.min_record());
        const std::string stored = m.fill(data);
        const int dup = m.duplicate_index(stored, -1, false);
        const int got = rf_add(handle, data.data(), static_cast<int>(data.size()));
        if (dup >= 0) {
          ASSERT_EQ(got, 0);
          ASSERT_EQ(rf_errno, RF_DUPLICATE_ADD + dup);
        } else {
          ASSERT_EQ(got, 1) << "rf_errno " << rf_errno;
          m.records.push_back({stored, {}});
          // Sometimes give it items right away.
          const int items = uniform(0, 2);
          for (int k = 0; k < items; ++k) {
            const std::string item = random_item();
            ASSERT_EQ(rf_add_item(handle, item.data(), static_cast<int>(item.size())), 1);
            m.records.back().items.push_back(item);
          }
        }
      } else if (what < 50) {
        // Find from a random key: the first record at or after it.
        const std::string probe = m.fill(random_data(m.min_record()));
        const Symbols pk = key_of(m.current_index(), probe);
        std::optional<size_t> want;
        for (size_t r : m.order()) {
          if (key_of(m.current_index(), m.records[r].data) >= pk) {
            want = r;
            break;
          }
        }
        const int got = find_with(handle, buf, part_texts(m.current_index(), probe), true);
        if (!want) {
          ASSERT_EQ(got, 0);
          ASSERT_EQ(rf_errno, RF_END_OF_INDEX);
        } else {
          ASSERT_EQ(std::string(buf, static_cast<size_t>(got)), m.records[*want].data)
              << "rf_errno " << rf_errno;
          // Exact find agrees with the model too.
          const bool exact = key_of(m.current_index(), m.records[*want].data) == pk;
          const int e = find_with(handle, buf, part_texts(m.current_index(), probe), false);
          ASSERT_EQ(e > 0, exact);
          if (!exact) {
            ASSERT_EQ(rf_errno, RF_NOT_FOUND);
          }
        }
      } else if (what < 65) {
        // Rewrite a record: same key or not, in place or moving.
        const size_t r = static_cast<size_t>(uniform(0, static_cast<int>(m.records.size()) - 1));
        find_record(handle, m, r);
        std::string data =
            chance(50) ? m.records[r].data + std::string(static_cast<size_t>(uniform(0, 4)), '\0')
                       : random_data(m.min_record());
        if (chance(30) && data.size() > 1) data.pop_back();
        const std::string stored = m.fill(data);
        const int dup = m.duplicate_index(stored, static_cast<int>(r), true);
        const int got = rf_rewrite(handle, data.data(), static_cast<int>(data.size()));
        if (dup >= 0) {
          ASSERT_EQ(got, 0);
          ASSERT_EQ(rf_errno, RF_DUPLICATE_REWRITE + dup);
        } else {
          ASSERT_EQ(got, static_cast<int>(stored.size())) << "rf_errno " << rf_errno;
          m.records[r].data = stored;
          // The traversal position names the rewritten record.
          const std::vector<size_t> order = m.order();
          const auto at = std::find(order.begin(), order.end(), r);
          const int next = rf_next(handle, buf);
          if (at + 1 == order.end()) {
            ASSERT_EQ(next, 0);
            ASSERT_EQ(rf_errno, RF_END_OF_INDEX);
          } else {
            ASSERT_EQ(std::string(buf, static_cast<size_t>(next)), m.records[*(at + 1)].data);
          }
        }
      } else if (what < 75) {
        // Delete a record.
        const size_t r = static_cast<size_t>(uniform(0, static_cast<int>(m.records.size()) - 1));
        find_record(handle, m, r);
        ASSERT_EQ(rf_delete(handle, buf), 1) << "rf_errno " << rf_errno;
        ASSERT_EQ(rf_delete(handle, buf), 0);
        ASSERT_EQ(rf_errno, RF_DELETED);
        m.records.erase(m.records.begin() + static_cast<long>(r));
      } else {
        // Items: walk to a random place; add, rewrite or delete there.
        const size_t r = static_cast<size_t>(uniform(0, static_cast<int>(m.records.size()) - 1));
        find_record(handle, m, r);
        std::vector<std::string>& items = m.records[r].items;
        const int steps = uniform(0, static_cast<int>(items.size()));
        char item[64];
        for (int k = 0; k < steps; ++k) ASSERT_GT(rf_next_item(handle, item), 0);
        const int action = uniform(0, 2);
        if (action == 0 || steps == 0) {
          const std::string add = random_item();
          ASSERT_EQ(rf_add_item(handle, add.data(), static_cast<int>(add.size())), 1);
          items.insert(items.begin() + steps, add);
        } else if (action == 1) {
          const std::string fresh = random_item();
          ASSERT_EQ(rf_rewrite(handle, fresh.data(), static_cast<int>(fresh.size())),
                    static_cast<int>(fresh.size()));
          items[static_cast<size_t>(steps - 1)] = fresh;
        } else {
          ASSERT_EQ(rf_delete(handle, item), 1);
          items.erase(items.begin() + steps - 1);
          // A walk standing on the deleted item goes on with the next one.
          for (size_t k = static_cast<size_t>(steps - 1); k < items.size(); ++k) {
            const int n = rf_next_item(handle, item);
            ASSERT_EQ(std::string(item, static_cast<size_t>(n)), items[k]);
          }
          ASSERT_EQ(rf_next_item(handle, item), 0);
        }
      }
    }
    ASSERT_NO_FATAL_FAILURE(check_walk(handle, m, current));

    // A walk in key order that deletes as it goes still meets every record
    // once, in order.
    if (batch % 3 == 2) {
      ASSERT_EQ(rf_close(handle), 1);
      handle = rf_open("MODEL", 1, current);
      ASSERT_GT(handle, 0);
      const std::vector<size_t> order = m.order();
      std::vector<bool> gone(m.records.size(), false);
      for (size_t r : order) {
        const int got = rf_next(handle, buf);
        ASSERT_EQ(std::string(buf, static_cast<size_t>(std::max(got, 0))), m.records[r].data)
            << "rf_errno " << rf_errno;
        if (chance(40)) {
          ASSERT_EQ(rf_delete(handle, buf), 1);
          gone[r] = true;
        }
      }
      ASSERT_EQ(rf_next(handle, buf), 0);
      ASSERT_EQ(rf_errno, RF_END_OF_INDEX);
      std::vector<Record> kept;
      for (size_t r = 0; r < m.records.size(); ++r) {
        if (!gone[r]) kept.push_back(m.records[r]);
      }
      m.records = kept;
      ASSERT_NO_FATAL_FAILURE(check_walk(handle, m, current));
    }
  }
  EXPECT_EQ(rf_close(handle), 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelTest, ::testing::Range(1, 41));

}  // namespace
