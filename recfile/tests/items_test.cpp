// Tests of item chains: where rf_add_item links a new item, the links on
// disk, walking with rf_next_item, the order of the checks of both
// operations, and the traversal position that item walks leave alone.
#include <random>
#include <string>
#include <vector>

#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

using ItemsTest = KeywordFileTest;

TEST_F(ItemsTest, ItemsAreStoredWithTheirLinks) {
  const int32_t r = add("G0ABC");
  const int32_t radio = add_item("RADIO");
  find("G0ABC");
  const int32_t x = add_item("X");
  ASSERT_EQ(radio, r + kRecordSize);
  ASSERT_EQ(x, radio + 5 + 15);
  const std::string expected = keyword_frame() + node_bytes('0', kAlnumSlots, {{20, r}}) +
                               element_bytes(0, 0, x, callsign("G0ABC")) +
                               element_bytes(RF_STATUS_ITEM, x, 0, "RADIO") +
                               element_bytes(RF_STATUS_ITEM, r, radio, "X");
  EXPECT_EQ(file_bytes(), expected);
}

TEST(ItemsAdd, NewItemGoesRightAfterTheCurrentElement) {
  struct Case {
    int steps;  // rf_next_item calls from the record before the add
    std::vector<std::string> chain;
  };
  const Case cases[] = {
      {0, {"X", "A", "B"}},
      {1, {"A", "X", "B"}},
      {2, {"A", "B", "X"}},
      {3, {"A", "B", "X"}},  // the call past the end leaves B current
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    const int h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    const std::string r = callsign("G0ABC");
    ASSERT_EQ(rf_add(h, r.data(), 6), 1);
    const int32_t record = current_position(h);
    ASSERT_EQ(rf_add_item(h, "A", 1), 1);
    ASSERT_EQ(rf_add_item(h, "B", 1), 1);
    const std::string before = file_bytes();

    std::vector<char> buf(16);
    ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 6);
    for (int i = 0; i < c.steps; ++i) rf_next_item(h, buf);
    ASSERT_EQ(rf_add_item(h, "X", 1), 1);
    // The new item is current: the walk goes on behind it.
    std::vector<std::string> after_x;
    for (size_t i = 0; i < c.chain.size(); ++i) {
      if (c.chain[i] == "X")
        after_x.assign(c.chain.begin() + static_cast<long>(i) + 1, c.chain.end());
    }
    EXPECT_EQ(items_on(h), after_x);
    EXPECT_EQ(items_of(h, "G0ABC"), c.chain);

    const std::string b = file_bytes();
    EXPECT_EQ(chain_on_disk(b, record).size(), c.chain.size());
    // The record keeps its position and all but its forward link.
    EXPECT_EQ(b.substr(static_cast<size_t>(record), kForward),
              before.substr(static_cast<size_t>(record), kForward));
    EXPECT_EQ(
        b.substr(static_cast<size_t>(record + kForward + 4), kRecordSize - kForward - 4),
        before.substr(static_cast<size_t>(record + kForward + 4), kRecordSize - kForward - 4));
    rf_close(h);
  }
}

TEST_F(ItemsTest, AddsInARowKeepTheirOrder) {
  const int32_t r = add("G0ABC");
  add_item("FIRST");
  add_item("SECOND");
  add_item("THIRD");
  EXPECT_EQ(items_of(h, "G0ABC"), (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
  EXPECT_EQ(chain_on_disk(file_bytes(), r).size(), 3u);
}

TEST_F(ItemsTest, EndOfTheChainIsNoErrorAndKeepsTheLastItemCurrent) {
  add("G0ABC");
  add_item("A");
  const int32_t b = add_item("B");
  find("G0ABC");
  std::vector<char> buf(16, '#');
  EXPECT_EQ(rf_next_item(h, buf), 1);
  EXPECT_EQ(rf_next_item(h, buf), 1);
  EXPECT_EQ(buf[0], 'B');
  buf.assign(16, '#');
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rf_next_item(h, buf), 0);
    EXPECT_EQ(rf_errno, RF_OK);
    EXPECT_EQ(current_position(h), b);
  }
  EXPECT_EQ(buf, std::vector<char>(16, '#'));
  add_item("C");
  EXPECT_EQ(items_of(h, "G0ABC"), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ItemsTest, RecordWithoutItemsEndsAtOnceAndTakesAFirstItem) {
  const int32_t r = add("G0ABC");
  reopen();
  find("G0ABC");
  std::vector<char> buf(16);
  EXPECT_EQ(rf_next_item(h, buf), 0);
  EXPECT_EQ(rf_errno, RF_OK);
  EXPECT_EQ(current_position(h), r);
  const int32_t first = add_item("RADIO");
  EXPECT_EQ(get32(file_bytes(), static_cast<size_t>(r + kForward)), first);
  EXPECT_EQ(items_of(h, "G0ABC"), std::vector<std::string>{"RADIO"});
}

TEST_F(ItemsTest, OneByteItemsAreWalkedPast) {
  const int32_t r = add("G0ABC");
  const int32_t a = add_item("A");
  add_item("B");
  add_item("CDE");
  reopen();
  find("G0ABC");
  std::vector<char> buf(16);
  EXPECT_EQ(rf_next_item(h, buf), 1);
  EXPECT_EQ(buf[0], 'A');
  EXPECT_EQ(rf_next_item(h, buf), 1);
  EXPECT_EQ(buf[0], 'B');
  EXPECT_EQ(rf_next_item(h, buf), 3);
  EXPECT_EQ(std::string(buf.data(), 3), "CDE");
  EXPECT_EQ(rf_next_item(h, buf), 0);
  const std::string b = file_bytes();
  EXPECT_EQ(b.substr(static_cast<size_t>(a), 16), element_bytes(RF_STATUS_ITEM, r, a + 16, "A"));
}

TEST_F(ItemsTest, ItemLongerThanTheBufferIsAReadError) {
  add("G0ABC");
  add_item(std::string(20, 'K'));
  find("G0ABC");
  std::vector<char> storage(32, '#');
  EXPECT_EQ(rf_next_item(h, std::span<char>(storage.data(), 16)), 0);
  EXPECT_EQ(rf_errno, RF_READ_ERROR);
  EXPECT_EQ(std::string(storage.data() + 16, 16), std::string(16, '#'));
}

// The checks run in a fixed order: rf_add_item tests the current element
// before the chains, rf_next_item the chains before the current element.
TEST(ItemsErrors, ChecksComeInTheirOrder) {
  enum class State { kNone, kRecord, kDeletedRecord };
  enum class Op { kAdd, kAddEmpty, kNext };
  struct Case {
    int chains;
    int writable;
    State state;
    Op op;
    int error;
  };
  const Case cases[] = {
      {1, 1, State::kNone, Op::kAdd, RF_NO_CURRENT},
      {1, 1, State::kNone, Op::kNext, RF_NO_CURRENT},
      {0, 1, State::kNone, Op::kAdd, RF_NO_CURRENT},
      {0, 1, State::kNone, Op::kNext, RF_NO_CHAINS},
      {0, 1, State::kRecord, Op::kAdd, RF_NO_CHAINS},
      {0, 1, State::kRecord, Op::kNext, RF_NO_CHAINS},
      {0, 1, State::kDeletedRecord, Op::kAdd, RF_DELETED},
      {0, 1, State::kDeletedRecord, Op::kNext, RF_NO_CHAINS},
      {1, 1, State::kDeletedRecord, Op::kAdd, RF_DELETED},
      {1, 1, State::kDeletedRecord, Op::kNext, RF_DELETED},
      {0, 0, State::kRecord, Op::kAdd, RF_NO_CHAINS},
      {1, 0, State::kRecord, Op::kAdd, RF_READ_ONLY},
      {1, 0, State::kRecord, Op::kAddEmpty, RF_READ_ONLY},
      {1, 1, State::kRecord, Op::kAddEmpty, RF_BAD_LENGTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "chains " << c.chains << " writable " << c.writable << " state "
                 << static_cast<int>(c.state) << " op " << static_cast<int>(c.op));
    talm::TempDir dir;
    ASSERT_EQ(rf_create("F", c.chains, 1, {2, 6, 0, -1}), 1);
    int h = rf_open("F", 1, 0);
    ASSERT_GT(h, 0);
    ASSERT_EQ(rf_add(h, "G0ABC", 5), 1);
    if (c.chains) {
      ASSERT_EQ(rf_add_item(h, "A", 1), 1);
    }
    rf_close(h);
    h = rf_open("F", c.writable, 0);
    ASSERT_GT(h, 0);
    std::vector<char> buf(16);
    if (c.state != State::kNone) {
      ASSERT_EQ(rf_find(h, buf, {"G0ABC"}), 6);
    }
    if (c.state == State::kDeletedRecord) {
      ASSERT_EQ(rf_delete(h, buf), 1);
    }
    const std::string before = file_bytes("F.fil");
    int result = -1;
    switch (c.op) {
      case Op::kAdd:
        result = rf_add_item(h, "X", 1);
        break;
      case Op::kAddEmpty:
        result = rf_add_item(h, "X", 0);
        break;
      case Op::kNext:
        result = rf_next_item(h, buf);
        break;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rf_errno, c.error);
    EXPECT_EQ(file_bytes("F.fil"), before);
    rf_close(h);
  }
  std::vector<char> buf(16);
  EXPECT_EQ(rf_add_item(9999, "X", 1), 0);
  EXPECT_EQ(rf_errno, RF_BAD_HANDLE);
  EXPECT_EQ(rf_next_item(9999, buf), 0);
  EXPECT_EQ(rf_errno, RF_BAD_HANDLE);
}

// The scanner's walk: every user record in key order, each with its items.
// One call through a record's items gives what rf_next_item calls one
// after the other give, on sound and on damaged files: the same items, the
// same end (rf_errno), the same current element after it, and after a walk
// that its taker stopped. The buffers are short enough for some items not
// to fit.
TEST_F(ItemsTest, EachItemWalksAsNextItemCallsDo) {
  std::mt19937 rng(5);
  for (int u = 0; u < 12; ++u) {
    add(("Q" + std::to_string(100 + u)).c_str());
    for (int i = 0; i < u % 6; ++i) {
      add_item(std::string(std::uniform_int_distribution<size_t>(1, 12)(rng), 'a' + u));
    }
  }
  ASSERT_EQ(rf_close(h), 1);
  h = 0;
  const std::string sound = file_bytes();
  struct Walk {
    std::vector<std::string> items;
    int end = 0;  // rf_errno at the end of the walk
    int32_t at = 0;
    int after = 0;  // the rf_next_item call after it: its result and rf_errno
    int after_errno = 0;
    bool operator==(const Walk&) const = default;
  };
  // Walks the items of the record with key, one call at a time or all in
  // one, stopping after stop items (-1: never).
  auto walk = [](const char* key, bool each, size_t buffer_size, int stop) {
    Walk w;
    const int handle = rf_open(kName, 0, 0);
    if (handle <= 0) return w;
    std::vector<char> buffer(buffer_size);
    std::vector<char> record(64);
    if (rf_find(handle, record, {key}) > 0) {
      if (each) {
        struct Taken {
          std::vector<std::string>* items;
          int stop;
        } taken{&w.items, stop};
        const int n = rf_each_item(
            handle, buffer,
            [](void* context, std::span<const char> data) {
              auto& t = *static_cast<Taken*>(context);
              t.items->emplace_back(data.data(), data.size());
              return static_cast<int>(t.items->size()) != t.stop;
            },
            &taken);
        w.end = rf_errno;
        EXPECT_EQ(n, static_cast<int>(w.items.size()));
      } else {
        for (;;) {
          if (static_cast<int>(w.items.size()) == stop) {
            w.end = RF_OK;
            break;
          }
          const int n = rf_next_item(handle, buffer);
          w.end = rf_errno;
          if (n <= 0) break;
          w.items.emplace_back(buffer.data(), static_cast<size_t>(n));
        }
      }
      w.at = current_position(handle);
      w.after = rf_next_item(handle, buffer);
      w.after_errno = rf_errno;
    }
    rf_close(handle);
    return w;
  };
  for (int damage = 0; damage < 120; ++damage) {
    SCOPED_TRACE(damage);
    std::string bytes = sound;
    // The first round is the sound file; each later one changes a few bytes
    // past the root node, where the elements and their links lie.
    for (int k = 0; damage > 0 && k < 1 + damage % 3; ++k) {
      const size_t at = std::uniform_int_distribution<size_t>(kFirstElement, bytes.size() - 1)(rng);
      bytes[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    }
    write_file(kFile, bytes);
    for (int u = 0; u < 12; ++u) {
      const std::string key = "Q" + std::to_string(100 + u);
      for (size_t buffer_size : {size_t{64}, size_t{6}}) {
        for (int stop : {-1, 1, 3}) {
          EXPECT_EQ(walk(key.c_str(), true, buffer_size, stop),
                    walk(key.c_str(), false, buffer_size, stop))
              << key << " buffer " << buffer_size << " stop " << stop;
        }
      }
    }
  }
}

TEST_F(ItemsTest, ItemWalksLeaveTheTraversalPositionAlone) {
  struct User {
    const char* call;
    std::vector<std::string> words;
  };
  const std::vector<User> users = {
      {"9A1AA", {"DX"}}, {"G0ABC", {"RADIO", "SSB", "FM"}}, {"G0XYZ", {}}, {"W1AW", {"QSL", "CW"}}};
  for (size_t i = users.size(); i-- > 0;) {
    add(users[i].call);
    for (const std::string& w : users[i].words) add_item(w);
  }
  reopen(0);
  std::vector<User> seen;
  std::vector<char> buf(16);
  for (int n = rf_find_from(h, buf, {""}); n > 0; n = rf_next(h, buf)) {
    ASSERT_LT(seen.size(), users.size());
    EXPECT_EQ(std::string(buf.data(), 6), callsign(users[seen.size()].call));
    seen.push_back({users[seen.size()].call, items_on(h)});
  }
  EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
  ASSERT_EQ(seen.size(), users.size());
  for (size_t i = 0; i < users.size(); ++i) EXPECT_EQ(seen[i].words, users[i].words) << i;
}

TEST_F(ItemsTest, AddingAnItemLeavesTheTraversalPositionAlone) {
  add("G0ABC");
  add("W1AW");
  add("K1AAA");
  find("G0ABC");
  add_item("A");
  add_item("B");
  EXPECT_EQ(walk_on(h).records, (std::vector<std::string>{callsign("K1AAA"), callsign("W1AW")}));
}

}  // namespace
}  // namespace rf::test
