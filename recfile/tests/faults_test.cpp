// Tests of failed and lost writes. Every changing operation is run once for
// each of its writes with the machine stopping after that many writes, and
// once with that write failing. The file must then open, keep its trie
// invariants, walk to its end, and show every record and item either as it
// was before the operation or as the operation leaves it.
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/fault_env.h"
#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

// What the file holds, as a reader sees it: the records in key order, each
// with its items.
using Content = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct Reading {
  Content content;
  bool ended = false;
  int end_errno = RF_OK;
};

Reading read_content(int h) {
  Reading r;
  std::vector<char> buf(64);
  for (int n = rf_find_from(h, buf, {""}); n > 0; n = rf_next(h, buf)) {
    if (r.content.size() >= 100) return r;
    std::string record(buf.data(), static_cast<size_t>(n));
    std::vector<std::string> items = items_on(h);
    r.content.emplace_back(std::move(record), std::move(items));
  }
  r.ended = true;
  r.end_errno = rf_errno;
  return r;
}

std::string describe(const Content& c) {
  std::string s;
  for (const auto& [record, items] : c) {
    s += "[" + std::string(record.c_str()) + (record.size() > 6 ? "+" : "") + ":";
    for (const std::string& i : items) s += " " + i;
    s += "] ";
  }
  return s;
}

void add_record(int h, const std::string& data) {
  ASSERT_EQ(rf_add(h, data.data(), static_cast<int>(data.size())), 1) << rf_errno;
}
void add_items(int h, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    ASSERT_EQ(rf_add_item(h, w, static_cast<int>(std::string(w).size())), 1) << rf_errno;
  }
}
// Makes the n-th item (from 1) of a user record current; false when it
// cannot.
bool step_to(int h, const char* key, int n) {
  std::vector<char> buf(64);
  if (rf_find(h, buf, {key}) <= 0) return false;
  for (int i = 0; i < n; ++i) {
    if (rf_next_item(h, buf) <= 0) return false;
  }
  return true;
}

struct Scenario {
  const char* name;
  void (*setup)(int h);
  int (*operation)(int h);  // finds what it works on, then makes one change
  Content before;
  Content after;
  // A state between them that a reader may also meet; empty when none.
  std::vector<Content> between = {};
};

using Items = std::vector<std::string>;

std::vector<Scenario> scenarios() {
  const std::string g0abc = callsign("G0ABC");
  const std::string g0xyz = callsign("G0XYZ");
  const std::string w1aw = callsign("W1AW");
  const std::string marker = callsign("111111");
  return {
      {"add with push-down",
       [](int h) {
         add_record(h, callsign("G0ABC"));
         add_items(h, {"A", "B"});
         add_record(h, callsign("W1AW"));
       },
       [](int h) {
         const std::string r = callsign("G0XYZ");
         return rf_add(h, r.data(), 6);
       },
       {{g0abc, {"A", "B"}}, {w1aw, {}}},
       {{g0abc, {"A", "B"}}, {g0xyz, {}}, {w1aw, {}}}},
      {"add item in the middle of a chain",
       [](int h) {
         add_record(h, callsign("G0ABC"));
         add_items(h, {"A", "B"});
       },
       [](int h) { return step_to(h, "G0ABC", 1) ? rf_add_item(h, "X", 1) : 0; },
       {{g0abc, {"A", "B"}}},
       {{g0abc, {"A", "X", "B"}}}},
      {"add first item",
       [](int h) { add_record(h, callsign("W1AW")); },
       [](int h) { return step_to(h, "W1AW", 0) ? rf_add_item(h, "RADIO", 5) : 0; },
       {{w1aw, {}}},
       {{w1aw, {"RADIO"}}}},
      {"rewrite of an item that moves",
       [](int h) {
         add_record(h, callsign("G0ABC"));
         add_items(h, {"AAAA", "BBBB", "CCCC"});
       },
       [](int h) { return step_to(h, "G0ABC", 2) ? rf_rewrite(h, "BBBBB", 5) : 0; },
       {{g0abc, {"AAAA", "BBBB", "CCCC"}}},
       {{g0abc, {"AAAA", "BBBBB", "CCCC"}}}},
      {"rewrite of the marker number in place",
       [](int h) {
         add_record(h, callsign("111111"));
         add_items(h, {"     5"});
       },
       [](int h) { return step_to(h, "111111", 1) ? rf_rewrite(h, "    42", 6) : 0; },
       {{marker, {"     5"}}},
       {{marker, {"    42"}}}},
      {"rewrite of a record that moves and keeps its key",
       [](int h) {
         add_record(h, callsign("G0ABC"));
         add_items(h, {"A", "B"});
         add_record(h, callsign("G0XYZ"));
       },
       [](int h) {
         const std::string r = callsign("G0ABC") + "XY";
         return step_to(h, "G0ABC", 0) ? rf_rewrite(h, r.data(), 8) : 0;
       },
       {{g0abc, {"A", "B"}}, {g0xyz, {}}},
       {{g0abc + "XY", {"A", "B"}}, {g0xyz, {}}}},
      {"delete of a record with collapse and items",
       [](int h) {
         add_record(h, callsign("G0ABC"));
         add_items(h, {"A", "B"});
         add_record(h, callsign("G0XYZ"));
         add_items(h, {"C", "D"});
         add_record(h, callsign("W1AW"));
       },
       [](int h) {
         std::vector<char> buf(64);
         return rf_find(h, buf, {"G0XYZ"}) > 0 ? rf_delete(h, buf) : 0;
       },
       {{g0abc, {"A", "B"}}, {g0xyz, {"C", "D"}}, {w1aw, {}}},
       {{g0abc, {"A", "B"}}, {w1aw, {}}}},
      {"delete of a middle item",
       [](int h) {
         add_record(h, callsign("G0ABC"));
         add_items(h, {"A", "B", "C"});
       },
       [](int h) { return step_to(h, "G0ABC", 2) ? rf_delete(h, std::span<const char>()) : 0; },
       {{g0abc, {"A", "B", "C"}}},
       {{g0abc, {"A", "C"}}}},
  };
}

// A rewrite that changes a record's key cannot change its data and its trie
// slot in one write: between the two the record may be found under neither
// key, but every other record stays as it was.
Scenario key_change() {
  const std::string g0xyz = callsign("G0XYZ");
  const std::string w1aw = callsign("W1AW");
  return {"rewrite of a record with a new key",
          [](int h) {
            add_record(h, callsign("G0ABC"));
            add_items(h, {"A"});
            add_record(h, callsign("G0XYZ"));
            add_record(h, callsign("W1AW"));
          },
          [](int h) {
            const std::string r = callsign("W1ABC");
            return step_to(h, "G0ABC", 0) ? rf_rewrite(h, r.data(), 6) : 0;
          },
          {{callsign("G0ABC"), {"A"}}, {g0xyz, {}}, {w1aw, {}}},
          {{g0xyz, {}}, {callsign("W1ABC"), {"A"}}, {w1aw, {}}},
          {{{g0xyz, {}}, {w1aw, {}}}}};
}

// The same when the new data does not fit: the record moves as well.
Scenario moving_key_change() {
  Scenario s = key_change();
  s.name = "rewrite of a record that moves with a new key";
  s.operation = [](int h) {
    const std::string r = callsign("W1ABC") + "LONGER";
    return step_to(h, "G0ABC", 0) ? rf_rewrite(h, r.data(), static_cast<int>(r.size())) : 0;
  };
  s.after[1].first = callsign("W1ABC") + "LONGER";
  return s;
}

// Builds the scenario's file in a fresh folder with the real system.
void build(const Scenario& s) {
  ASSERT_EQ(create_keyword_file(), 1);
  const int h = rf_open(kName, 1, 0);
  ASSERT_GT(h, 0);
  s.setup(h);
  ASSERT_EQ(rf_close(h), 1);
}

// Opens the file again with the real system and checks what it holds.
// Returns 0 for the old content, 1 for the new one, 2 for a state between
// them, -1 otherwise.
int reopen_and_check(const Scenario& s) {
  const int h = rf_open(kName, 1, 0);
  EXPECT_GT(h, 0) << rf_errno;
  if (h <= 0) return -1;
  const rf::TrieCheck check = rf::check_tries(h);
  EXPECT_TRUE(check.ok) << check.problem;
  const Reading r = read_content(h);
  rf_close(h);
  EXPECT_TRUE(r.ended) << "the walk does not end";
  EXPECT_EQ(r.end_errno, RF_END_OF_INDEX);
  if (r.content == s.before) return 0;
  if (r.content == s.after) return 1;
  for (const Content& c : s.between) {
    if (r.content == c) return 2;
  }
  ADD_FAILURE() << "neither old nor new: " << describe(r.content)
                << "\n  old: " << describe(s.before) << "\n  new: " << describe(s.after);
  return -1;
}

// The writes the operation makes when nothing goes wrong; checks that it
// succeeds and leaves the new content.
long long count_writes(const Scenario& s) {
  talm::TempDir dir;
  build(s);
  talm::FaultEnv faults(talm::system_env());
  long long writes = 0;
  {
    talm::ScopedEnv scoped(faults);
    const int h = rf_open(kName, 1, 0);
    EXPECT_GT(h, 0);
    const long long before = faults.writes();
    EXPECT_GT(s.operation(h), 0) << rf_errno;
    writes = faults.writes() - before;
    rf_close(h);
  }
  EXPECT_EQ(reopen_and_check(s), 1);
  return writes;
}

enum class Fault { kCrash, kFail };

// Runs the operation with the n-th write lost for good (the machine stops
// after n writes) or failing (the n-th write from 1); returns what
// reopen_and_check says.
int run_with_fault(const Scenario& s, Fault fault, long long n) {
  talm::TempDir dir;
  build(s);
  talm::FaultEnv faults(talm::system_env());
  {
    talm::ScopedEnv scoped(faults);
    const int h = rf_open(kName, 1, 0);
    EXPECT_GT(h, 0);
    if (fault == Fault::kCrash) {
      faults.crash_after_writes(static_cast<int>(n));
      s.operation(h);
    } else {
      faults.fail_write(static_cast<int>(n));
      EXPECT_EQ(s.operation(h), 0);
      EXPECT_EQ(rf_errno, RF_WRITE_ERROR);
    }
    rf_close(h);
  }
  return reopen_and_check(s);
}

void crash_at_every_write(const Scenario& s) {
  SCOPED_TRACE(s.name);
  const long long total = count_writes(s);
  ASSERT_GT(total, 0);
  for (long long n = 0; n <= total; ++n) {
    SCOPED_TRACE(testing::Message() << "machine stops after " << n << " of " << total << " writes");
    const int state = run_with_fault(s, Fault::kCrash, n);
    if (n == 0) {
      EXPECT_EQ(state, 0);
    }
    if (n == total) {
      EXPECT_EQ(state, 1);
    }
  }
}

void fail_every_write(const Scenario& s) {
  SCOPED_TRACE(s.name);
  const long long total = count_writes(s);
  ASSERT_GT(total, 0);
  for (long long n = 1; n <= total; ++n) {
    SCOPED_TRACE(testing::Message() << "write " << n << " of " << total << " fails");
    const int state = run_with_fault(s, Fault::kFail, n);
    if (n == 1) {
      EXPECT_EQ(state, 0);
    }
  }
}

TEST(FaultsCrash, EveryRecordAndItemIsOldOrNew) {
  for (const Scenario& s : scenarios()) crash_at_every_write(s);
}

TEST(FaultsFailedWrite, IsReportedAndLeavesASoundFile) {
  for (const Scenario& s : scenarios()) fail_every_write(s);
}

TEST(FaultsCrash, MovingKeyChangingRewrite) { crash_at_every_write(moving_key_change()); }

TEST(FaultsFailedWrite, MovingKeyChangingRewrite) { fail_every_write(moving_key_change()); }

TEST(FaultsCrash, KeyChangingRewrite) { crash_at_every_write(key_change()); }

TEST(FaultsFailedWrite, KeyChangingRewrite) { fail_every_write(key_change()); }

}  // namespace
}  // namespace rf::test
