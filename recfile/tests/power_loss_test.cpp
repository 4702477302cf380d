// A power loss at any moment of a run of changes: the machine stops after
// some write, and every write not flushed by then is lost. The file must
// then open, pass the trie checker, and hold every change whose session's
// rf_close returned 1, with each later change there whole or not at all.
// Also how many flushes each kind of session costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/env_wrapper.h"
#include "platform/fault_env.h"
#include "recfile/checker.h"
#include "recfile/recfile.h"
#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

// An Env whose machine stops after a given number of writes: every later
// write and flush is swallowed and reported as a success.
class PowerCut : public talm::EnvWrapper {
 public:
  explicit PowerCut(talm::Env& base) : EnvWrapper(base) {}

  void stop_after(long long writes) { limit_ = writes; }
  bool stopped() const { return stopped_; }
  long long writes() const { return writes_; }

  std::unique_ptr<talm::File> open(const std::string& path, talm::Access access,
                                   talm::OpenFailure* why) override {
    return wrap(base().open(path, access, why));
  }

 private:
  class CutFile : public talm::FileWrapper {
   public:
    CutFile(PowerCut& env, std::unique_ptr<talm::File> base)
        : FileWrapper(std::move(base)), env_(env) {}
    bool write_at(long long pos, std::span<const char> data) override {
      if (!env_.write_allowed()) return true;
      return base().write_at(pos, data);
    }
    bool sync() override { return env_.stopped_ || base().sync(); }

   private:
    PowerCut& env_;
  };

  bool write_allowed() {
    ++writes_;
    if (limit_ >= 0 && writes_ > limit_) stopped_ = true;
    return !stopped_;
  }
  std::unique_ptr<talm::File> wrap(std::unique_ptr<talm::File> f) {
    if (!f) return nullptr;
    return std::make_unique<CutFile>(*this, std::move(f));
  }

  long long limit_ = -1;
  long long writes_ = 0;
  bool stopped_ = false;
};

// What a reader sees: each record (by its text) with its items.
using Content = std::map<std::string, std::vector<std::string>>;

Content read_content(int h) {
  Content c;
  std::vector<char> buf(64);
  for (int n = rf_find_from(h, buf, {""}); n > 0 && c.size() < 100; n = rf_next(h, buf)) {
    c[std::string(buf.data(), static_cast<size_t>(n))] = items_on(h);
  }
  return c;
}

std::string describe(const Content& c) {
  std::string s;
  for (const auto& [record, items] : c) {
    s += "[" + std::string(record.c_str()) + ":";
    for (const std::string& i : items) s += " " + i;
    s += "] ";
  }
  return s;
}

// One change of a session: what it does through the handle, and what it
// does to the content.
struct Change {
  std::function<bool(int)> run;
  std::function<void(Content&)> apply;
};

bool add_user(int h, const std::string& call) {
  const std::string r = callsign(call);
  return rf_add(h, r.data(), 6) == 1;
}
// Makes the item current that holds word, after finding call's record.
bool to_item(int h, const char* call, const std::string& word) {
  std::vector<char> buf(64);
  if (rf_find(h, buf, {call}) <= 0) return false;
  for (int n = rf_next_item(h, buf); n > 0; n = rf_next_item(h, buf)) {
    if (std::string(buf.data(), static_cast<size_t>(n)) == word) return true;
  }
  return false;
}
bool add_word(int h, const char* call, const std::string& word) {
  std::vector<char> buf(64);
  if (rf_find(h, buf, {call}) <= 0) return false;
  while (rf_next_item(h, buf) > 0) {
  }
  return rf_add_item(h, word.data(), static_cast<int>(word.size())) == 1;
}

// A new user, then each of its words behind the one before: one change
// per library operation.
std::vector<Change> new_user(const char* call, std::vector<std::string> words) {
  std::vector<Change> changes{
      {[=](int h) { return add_user(h, call); }, [=](Content& c) { c[callsign(call)]; }}};
  for (const std::string& w : words) {
    changes.push_back(
        {[=](int h) { return rf_add_item(h, w.data(), static_cast<int>(w.size())) == 1; },
         [=](Content& c) { c[callsign(call)].push_back(w); }});
  }
  return changes;
}
Change word_added(const char* call, const std::string& word) {
  return {[=](int h) { return add_word(h, call, word); },
          [=](Content& c) { c[callsign(call)].push_back(word); }};
}
Change word_rewritten(const char* call, const std::string& from, const std::string& to) {
  return {[=](int h) {
            return to_item(h, call, from) &&
                   rf_rewrite(h, to.data(), static_cast<int>(to.size())) ==
                       static_cast<int>(to.size());
          },
          [=](Content& c) {
            for (std::string& w : c[callsign(call)]) {
              if (w == from) w = to;
            }
          }};
}
Change word_deleted(const char* call, const std::string& word) {
  return {[=](int h) {
            std::vector<char> buf(64);
            return to_item(h, call, word) && rf_delete(h, buf) == 1;
          },
          [=](Content& c) {
            auto& words = c[callsign(call)];
            words.erase(std::find(words.begin(), words.end(), word));
          }};
}
Change user_deleted(const char* call) {
  return {[=](int h) {
            std::vector<char> buf(64);
            return rf_find(h, buf, {call}) > 0 && rf_delete(h, buf) == 1;
          },
          [=](Content& c) { c.erase(callsign(call)); }};
}

std::vector<Change> join(std::initializer_list<std::vector<Change>> parts) {
  std::vector<Change> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Sessions as the programs run them: open, a few changes, close.
std::vector<std::vector<Change>> sessions() {
  return {
      new_user("G0ABC", {"RADIO"}),
      join({new_user("G0XYZ", {"SAT", "DX"}), new_user("111111", {"000100"})}),
      join({{word_added("G0ABC", "ORBIT")}, new_user("G0XZZ", {})}),
      {word_rewritten("111111", "000100", "000250")},
      {word_rewritten("G0XYZ", "SAT", "SATELLITE"), word_deleted("G0ABC", "RADIO")},
      {user_deleted("G0XZZ"), word_added("G0XYZ", "QRP")},
      join({{word_deleted("G0XYZ", "DX")}, new_user("W1AW", {"CW"}), {user_deleted("G0ABC")}}),
  };
}

// The writes a run of all sessions makes.
long long count_writes() {
  talm::TempDir dir;
  EXPECT_EQ(create_keyword_file(), 1);
  PowerCut cut(talm::env());
  talm::ScopedEnv use(cut);
  for (const auto& session : sessions()) {
    const int h = rf_open(kName, 1, 0);
    EXPECT_GT(h, 0);
    for (const Change& c : session) EXPECT_TRUE(c.run(h)) << rf_errno;
    EXPECT_EQ(rf_close(h), 1);
  }
  return cut.writes();
}

// Runs every session in the current folder with the machine stopping after
// write k and then losing its unflushed writes (with a nonzero seed, a
// random choice of them). Returns the content after each whole change;
// *confirmed receives how many changes had been made when the latest close
// that returned 1 before the loss returned.
std::vector<Content> run_with_loss(long long k, unsigned seed, size_t* confirmed) {
  EXPECT_EQ(create_keyword_file(), 1);
  std::vector<Content> states{Content{}};
  *confirmed = 0;
  talm::FaultEnv faults(talm::env());
  PowerCut cut(faults);
  talm::ScopedEnv use(cut);
  cut.stop_after(k);
  for (const auto& session : sessions()) {
    const int h = rf_open(kName, 1, 0);
    EXPECT_GT(h, 0);
    for (const Change& c : session) {
      c.run(h);
      Content next = states.back();
      c.apply(next);
      states.push_back(std::move(next));
    }
    const bool closed = rf_close(h) == 1;
    if (closed && !cut.stopped()) *confirmed = states.size() - 1;
  }
  faults.lose_unsynced_writes(seed);
  return states;
}

TEST(PowerLoss, EveryConfirmedChangeSurvivesALossAtAnyWrite) {
  const long long total_writes = count_writes();
  ASSERT_GT(total_writes, 20);
  for (long long k = 0; k <= total_writes; ++k) {
    SCOPED_TRACE("loss after write " + std::to_string(k));
    talm::TempDir dir;
    size_t confirmed = 0;
    const std::vector<Content> states = run_with_loss(k, 0, &confirmed);
    const int h = rf_open(kName, 0, 0);
    ASSERT_GT(h, 0) << rf_errno;
    const rf::TrieCheck check = rf::check_tries(h);
    EXPECT_TRUE(check.ok) << check.problem;
    const Content got = read_content(h);
    bool matches = false;
    for (size_t s = confirmed; s < states.size() && !matches; ++s) matches = got == states[s];
    EXPECT_TRUE(matches) << "holds " << describe(got) << "; confirmed "
                         << describe(states[confirmed]);
    EXPECT_EQ(rf_close(h), 1);
  }
}

// When the disk keeps a random choice of the unflushed writes, what an index
// links to was flushed before the link was written: the tries stay sound
// and every confirmed user that no later change deletes is still found.
TEST(PowerLoss, IndexesNeverLeadToLostBytes) {
  const long long total_writes = count_writes();
  for (long long k = 0; k <= total_writes; ++k) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE("loss after write " + std::to_string(k) + ", seed " + std::to_string(seed));
      talm::TempDir dir;
      size_t confirmed = 0;
      const std::vector<Content> states = run_with_loss(k, seed, &confirmed);
      const int h = rf_open(kName, 0, 0);
      ASSERT_GT(h, 0) << rf_errno;
      const rf::TrieCheck check = rf::check_tries(h);
      EXPECT_TRUE(check.ok) << check.problem;
      std::vector<char> buf(64);
      for (const auto& [record, items] : states[confirmed]) {
        bool kept = true;
        for (size_t s = confirmed; s < states.size(); ++s) kept = kept && states[s].count(record);
        if (!kept) continue;
        EXPECT_EQ(rf_find(h, buf, {record.c_str()}), 6) << record << " " << rf_errno;
      }
      EXPECT_EQ(rf_close(h), 1);
    }
  }
}

// The flushes a session costs: one before the first write that links
// appended bytes, and one at the close of a handle that wrote; a tool's run
// that adds or deletes a keyword costs two at most.
TEST(PowerLoss, FlushesPerSession) {
  const struct {
    const char* what;
    std::function<bool(int)> run;
    long long flushes;
  } cases[] = {
      {"reading only",
       [](int h) {
         std::vector<char> buf(64);
         return rf_find(h, buf, {"G0ABC"}) == 6 && rf_next_item(h, buf) == 5;
       },
       0},
      {"a keyword for a known user", [](int h) { return add_word(h, "G0ABC", "ORBIT"); }, 2},
      {"a new user", [](int h) { return add_user(h, "W1AW"); }, 2},
      {"a new user with a keyword",
       [](int h) { return add_user(h, "W1AW") && rf_add_item(h, "CW", 2) == 1; }, 3},
      {"the marker rewritten in place",
       [](int h) { return to_item(h, "111111", "000100") && rf_rewrite(h, "000250", 6) == 6; }, 1},
      {"a keyword deleted",
       [](int h) {
         std::vector<char> buf(64);
         return to_item(h, "G0ABC", "RADIO") && rf_delete(h, buf) == 1;
       },
       1},
      // A deleted record's mark and a moved copy's old mark each wait for a
      // flush of what unlinks them.
      {"a user deleted",
       [](int h) {
         std::vector<char> buf(64);
         return rf_find(h, buf, {"G0ABC"}) == 6 && rf_delete(h, buf) == 1;
       },
       2},
      {"a keyword rewritten longer",
       [](int h) { return to_item(h, "G0ABC", "RADIO") && rf_rewrite(h, "RADIOS", 6) == 6; }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    talm::TempDir dir;
    ASSERT_EQ(create_keyword_file(), 1);
    int h = rf_open(kName, 1, 0);
    for (const Change& change :
         join({new_user("G0ABC", {"RADIO"}), new_user("111111", {"000100"})})) {
      ASSERT_TRUE(change.run(h));
    }
    ASSERT_EQ(rf_close(h), 1);

    talm::FaultEnv faults(talm::env());
    talm::ScopedEnv use(faults);
    h = rf_open(kName, 1, 0);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(c.run(h)) << rf_errno;
    ASSERT_EQ(rf_close(h), 1);
    EXPECT_EQ(faults.syncs(), c.flushes);
  }
}

// A flush that fails at the close is reported, not hidden.
TEST(PowerLoss, FailedFlushAtCloseIsReported) {
  talm::TempDir dir;
  ASSERT_EQ(create_keyword_file(), 1);
  talm::FaultEnv faults(talm::env());
  talm::ScopedEnv use(faults);
  const int h = rf_open(kName, 1, 0);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(add_user(h, "G0ABC"));
  faults.fail_sync(1);
  EXPECT_EQ(rf_close(h), 0);
  EXPECT_EQ(rf_errno, RF_WRITE_ERROR);
  // The handle is gone all the same.
  EXPECT_EQ(rf_close(h), 0);
  EXPECT_EQ(rf_errno, RF_BAD_HANDLE);
}

}  // namespace
}  // namespace rf::test
