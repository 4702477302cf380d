// The read window: the window by itself against a file held in a string,
// and the library with several handles on one file against a model, with
// the window checked against the disk after every operation; reads that
// fail or come back short while the window loads, a write that lands only
// in part, and a second open that takes the file's bytes from the disk
// again.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/env_wrapper.h"
#include "platform/fault_env.h"
#include "recfile/read_window.h"
#include "recfile/tests/fixture.h"

namespace rf::test {
namespace {

// A File over bytes in memory; the next read can be made to fail or to
// come back with fewer bytes.
class MemoryFile : public talm::File {
 public:
  explicit MemoryFile(std::string& bytes) : bytes_(bytes) {}

  long long read_at(long long pos, std::span<char> out) override {
    ++reads;
    const long long cut = next_read_cut;
    next_read_cut = -2;
    if (cut == -1) return -1;
    if (pos >= static_cast<long long>(bytes_.size())) return 0;
    size_t n = std::min(out.size(), bytes_.size() - static_cast<size_t>(pos));
    if (cut >= 0) n = std::min(n, static_cast<size_t>(cut));
    std::memcpy(out.data(), bytes_.data() + pos, n);
    return static_cast<long long>(n);
  }
  bool write_at(long long pos, std::span<const char> data) override {
    if (bytes_.size() < static_cast<size_t>(pos) + data.size()) {
      bytes_.resize(static_cast<size_t>(pos) + data.size());
    }
    std::memcpy(bytes_.data() + pos, data.data(), data.size());
    return true;
  }
  long long size() override { return static_cast<long long>(bytes_.size()); }
  bool truncate(long long) override { return false; }
  bool sync() override { return true; }
  bool lock_exclusive() override { return true; }
  bool close() override { return true; }

  int reads = 0;
  long long next_read_cut = -2;  // -2: whole; -1: the read fails; else at most that many

 private:
  std::string& bytes_;
};

// Reads as the library does: from the window, else through a load when
// the read fits and lies before end.
bool windowed_read(ReadWindow& w, MemoryFile& file, int64_t pos, std::span<char> out, int64_t end) {
  if (w.serve(pos, out)) return true;
  if (!ReadWindow::fits(out.size()) || pos + static_cast<int64_t>(out.size()) > end) return false;
  return w.load(file, pos, out.size(), end) && w.serve(pos, out);
}

TEST(ReadWindowAlone, RandomReadsAndWritesMatchTheFile) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](int64_t lo, int64_t hi) {
      return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    std::string disk(static_cast<size_t>(uniform(1, 3 * ReadWindow::kCapacity)), '\0');
    for (char& c : disk) c = static_cast<char>(uniform(0, 255));
    MemoryFile file(disk);
    ReadWindow w;
    for (int op = 0; op < 3000; ++op) {
      const auto end = static_cast<int64_t>(disk.size());
      const int64_t what = uniform(0, 99);
      if (what < 55) {
        // Mostly small reads near each other, sometimes long ones.
        const int64_t size = what < 50 ? uniform(1, 200) : uniform(1, ReadWindow::kCapacity);
        const int64_t pos = uniform(0, end - 1);
        std::vector<char> out(static_cast<size_t>(size), '\x5A');
        const bool inside = pos + size <= end;
        const bool got = windowed_read(w, file, pos, out, end);
        ASSERT_EQ(got, inside && ReadWindow::fits(out.size())) << seed << " op " << op;
        if (got) {
          ASSERT_EQ(std::string(out.data(), out.size()),
                    disk.substr(static_cast<size_t>(pos), out.size()))
              << seed << " op " << op;
        }
      } else if (what < 90) {
        // Overwrites anywhere, and appends that continue the file.
        const bool appends = what >= 75;
        const int64_t size = uniform(1, what % 5 == 0 ? 20000 : 300);
        const int64_t pos = appends ? end : uniform(0, end - 1);
        std::string data(static_cast<size_t>(size), '\0');
        for (char& c : data) c = static_cast<char>(uniform(0, 255));
        ASSERT_TRUE(file.write_at(pos, data));
        w.note_written(pos, data);
      } else if (what < 95) {
        // A load whose read fails or comes back short.
        w.forget();
        const int64_t pos = uniform(0, end - 1);
        file.next_read_cut = uniform(-1, 64);
        std::vector<char> out(1);
        if (windowed_read(w, file, pos, out, end)) {
          ASSERT_EQ(out[0], disk[static_cast<size_t>(pos)]) << seed << " op " << op;
        }
      } else {
        w.forget();
      }
      ASSERT_TRUE(w.agrees_with(file)) << seed << " op " << op;
    }
  }
}

struct LoadCase {
  const char* what;
  int64_t pos;
  size_t size;
  long long cut;  // as MemoryFile::next_read_cut
  bool loads;
};

TEST(ReadWindowAlone, LoadHoldsTheBytesAskedForOrNothing) {
  const int64_t a = ReadWindow::kAlignment;
  const int64_t end = 2 * ReadWindow::kCapacity;
  const LoadCase cases[] = {
      {"whole read", a + 10, 20, -2, true},
      {"failed read", a + 10, 20, -1, false},
      {"short of the bytes asked", a + 10, 20, 29, false},
      {"short, yet holding the bytes asked", a + 10, 20, 30, true},
      {"nothing read", a + 10, 20, 0, false},
      {"past the end given", end - 10, 20, -2, false},
      {"largest read that fits, at the last byte of a page", a - 1,
       static_cast<size_t>(ReadWindow::kCapacity - a + 1), -2, true},
  };
  std::string disk(static_cast<size_t>(end), '\0');
  for (size_t i = 0; i < disk.size(); ++i) disk[i] = static_cast<char>(i * 7 + i / 251);
  for (const LoadCase& c : cases) {
    MemoryFile file(disk);
    ReadWindow w;
    // A window already loaded elsewhere, whose bytes must not stand in for
    // the ones asked for.
    std::vector<char> first(16);
    ASSERT_TRUE(windowed_read(w, file, end - 100, first, end));
    file.next_read_cut = c.cut;
    std::vector<char> out(c.size);
    EXPECT_EQ(w.load(file, c.pos, c.size, end), c.loads) << c.what;
    EXPECT_EQ(w.serve(c.pos, out), c.loads) << c.what;
    if (c.loads) {
      EXPECT_EQ(std::string(out.data(), out.size()),
                disk.substr(static_cast<size_t>(c.pos), c.size))
          << c.what;
    }
    EXPECT_FALSE(w.serve(end - 100, first)) << c.what << ": the old window is kept";
    EXPECT_TRUE(w.agrees_with(file)) << c.what;
  }
}

// --- The library --------------------------------------------------------------

// A user as the model holds it: the record's data (callsign, then more
// bytes) and its items in chain order.
struct User {
  std::string data;
  std::vector<std::string> items;
};

class ReadWindowModelTest : public ::testing::TestWithParam<int> {
 protected:
  static constexpr int kHandles = 3;

  std::mt19937 rng{static_cast<unsigned>(GetParam())};
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // Callsigns from few letters, so that records share prefixes and adds
  // and rewrites meet taken keys.
  std::string random_call() {
    std::string s(static_cast<size_t>(uniform(1, 6)), 'A');
    for (char& c : s) c = "ABC0123"[uniform(0, 6)];
    return callsign(s);
  }
  // Mostly short texts; some long enough to cross a page or most of the
  // window, so elements lie across every kind of boundary.
  std::string random_text(int at_least = 1) {
    const int p = uniform(0, 99);
    const int length = p < 80 ? uniform(1, 40) : p < 97 ? uniform(41, 5000) : uniform(5001, 32000);
    std::string s(static_cast<size_t>(std::max(length, at_least)), 'x');
    for (char& c : s) c = static_cast<char>(uniform(0, 255));
    return s;
  }
  std::string random_record() { return random_call() + random_text().substr(0, uniform(0, 3000)); }

  int& some_handle() {
    std::vector<int*> open;
    for (int& h : handles) {
      if (h > 0) open.push_back(&h);
    }
    if (open.empty()) {
      handles[0] = rf_open(kName, 1, 0);
      EXPECT_GT(handles[0], 0) << rf_errno;
      return handles[0];
    }
    return *open[static_cast<size_t>(uniform(0, static_cast<int>(open.size()) - 1))];
  }

  std::string some_user() {
    auto it = users.begin();
    std::advance(it, uniform(0, static_cast<int>(users.size()) - 1));
    return it->first;
  }

  // Finds the user under its key and checks the record.
  void find_user(int h, const std::string& call) {
    const int n = rf_find(h, buf, {call.c_str()});
    ASSERT_EQ(n, static_cast<int>(users[call].data.size())) << "rf_errno " << rf_errno;
    ASSERT_EQ(std::string(buf.data(), static_cast<size_t>(n)), users[call].data);
  }
  void check_items_on(int h, const std::vector<std::string>& items, size_t from) {
    for (size_t k = from; k < items.size(); ++k) {
      const int n = rf_next_item(h, buf);
      ASSERT_EQ(n, static_cast<int>(items[k].size())) << "item " << k << " rf_errno " << rf_errno;
      ASSERT_EQ(std::string(buf.data(), static_cast<size_t>(n)), items[k]) << "item " << k;
    }
    ASSERT_EQ(rf_next_item(h, buf), 0);
    ASSERT_EQ(rf_errno, RF_OK);
  }
  void check_walk(int h) {
    int n = rf_find_from(h, buf, {""});
    for (const auto& [call, user] : users) {
      ASSERT_EQ(std::string(buf.data(), static_cast<size_t>(std::max(n, 0))), user.data)
          << "rf_errno " << rf_errno;
      ASSERT_NO_FATAL_FAILURE(check_items_on(h, user.items, 0));
      n = rf_next(h, buf);
    }
    ASSERT_EQ(n, 0);
    ASSERT_EQ(rf_errno, RF_END_OF_INDEX);
  }

  void one_operation() {
    int& h = some_handle();
    const int what = uniform(0, 99);
    if (what < 25 || users.empty()) {
      const std::string data = random_record();
      const std::string call = data.substr(0, 6);
      const int got = rf_add(h, data.data(), static_cast<int>(data.size()));
      if (users.count(call)) {
        ASSERT_EQ(got, 0);
        ASSERT_EQ(rf_errno, RF_DUPLICATE_ADD);
        return;
      }
      ASSERT_EQ(got, 1) << "rf_errno " << rf_errno;
      User& u = users[call];
      u.data = data;
      for (int k = uniform(0, 4); k > 0; --k) {
        const std::string item = random_text();
        ASSERT_EQ(rf_add_item(h, item.data(), static_cast<int>(item.size())), 1) << rf_errno;
        u.items.push_back(item);
      }
    } else if (what < 40) {
      const std::string call = some_user();
      ASSERT_NO_FATAL_FAILURE(find_user(h, call));
      ASSERT_NO_FATAL_FAILURE(check_items_on(h, users[call].items, 0));
    } else if (what < 50) {
      // Rewrite a record: in place or moved, under its key or another one.
      const std::string call = some_user();
      ASSERT_NO_FATAL_FAILURE(find_user(h, call));
      std::string data =
          uniform(0, 1) ? call + random_text().substr(0, uniform(0, 3000)) : random_record();
      const std::string new_call = data.substr(0, 6);
      const int got = rf_rewrite(h, data.data(), static_cast<int>(data.size()));
      if (new_call != call && users.count(new_call)) {
        ASSERT_EQ(got, 0);
        ASSERT_EQ(rf_errno, RF_DUPLICATE_REWRITE);
        return;
      }
      ASSERT_EQ(got, static_cast<int>(data.size())) << "rf_errno " << rf_errno;
      User u = users[call];
      u.data = data;
      users.erase(call);
      users[new_call] = u;
    } else if (what < 57) {
      const std::string call = some_user();
      ASSERT_NO_FATAL_FAILURE(find_user(h, call));
      ASSERT_EQ(rf_delete(h, buf), 1) << "rf_errno " << rf_errno;
      users.erase(call);
    } else if (what < 80) {
      // At a random place in a chain: add, rewrite or delete an item.
      const std::string call = some_user();
      ASSERT_NO_FATAL_FAILURE(find_user(h, call));
      std::vector<std::string>& items = users[call].items;
      const int steps = uniform(0, static_cast<int>(items.size()));
      for (int k = 0; k < steps; ++k) ASSERT_GT(rf_next_item(h, buf), 0) << rf_errno;
      const int action = steps == 0 ? 0 : uniform(0, 2);
      const auto at = static_cast<size_t>(steps);
      if (action == 0) {
        const std::string item = random_text();
        ASSERT_EQ(rf_add_item(h, item.data(), static_cast<int>(item.size())), 1) << rf_errno;
        items.insert(items.begin() + steps, item);
        ASSERT_NO_FATAL_FAILURE(check_items_on(h, items, at + 1));
      } else if (action == 1) {
        const std::string item = random_text();
        ASSERT_EQ(rf_rewrite(h, item.data(), static_cast<int>(item.size())),
                  static_cast<int>(item.size()))
            << rf_errno;
        items[at - 1] = item;
        ASSERT_NO_FATAL_FAILURE(check_items_on(h, items, at));
      } else {
        ASSERT_EQ(rf_delete(h, buf), 1) << rf_errno;
        items.erase(items.begin() + steps - 1);
        ASSERT_NO_FATAL_FAILURE(check_items_on(h, items, at - 1));
      }
    } else if (what < 90) {
      // A handle closes, or a closed one opens again.
      const auto k = static_cast<size_t>(uniform(0, kHandles - 1));
      if (handles[k] > 0) {
        ASSERT_EQ(rf_close(handles[k]), 1) << rf_errno;
        handles[k] = 0;
      } else {
        handles[k] = rf_open(kName, 1, 0);
        ASSERT_GT(handles[k], 0) << rf_errno;
      }
    } else {
      ASSERT_NO_FATAL_FAILURE(check_walk(h));
    }
  }

  talm::TempDir dir;
  std::vector<char> buf = std::vector<char>(RF_MAX_DATA);
  std::map<std::string, User> users;
  int handles[kHandles] = {};
};

TEST_P(ReadWindowModelTest, SeveralHandlesMatchTheModelAndTheDisk) {
  ASSERT_EQ(create_keyword_file(), 1);
  for (int op = 0; op < 400; ++op) {
    ASSERT_NO_FATAL_FAILURE(one_operation()) << "op " << op;
    for (const int h : handles) {
      if (h > 0) {
        ASSERT_TRUE(read_window_agrees(h)) << "op " << op;
      }
    }
  }
  for (int& h : handles) {
    if (h > 0) {
      ASSERT_EQ(rf_close(h), 1);
    }
    h = 0;
  }
  // What a fresh open reads from the disk is what the model holds.
  const int h = rf_open(kName, 0, 0);
  ASSERT_GT(h, 0);
  ASSERT_NO_FATAL_FAILURE(check_walk(h));
  const TrieCheck check = check_tries(h);
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(rf_close(h), 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReadWindowModelTest, ::testing::Range(1, 25));

// A keyword file of many users with one long item each, so that users lie
// pages apart.
class ReadWindowFileTest : public KeywordFileTest {
 protected:
  void SetUp() override {
    KeywordFileTest::SetUp();
    for (int i = 0; i < 40; ++i) {
      const std::string call = "U" + std::to_string(100 + i);
      add(call.c_str());
      add_item(std::string(500, static_cast<char>('a' + i % 26)) + call);
    }
    reopen(0);
  }

  // Closes the handle when it goes, before the test's Env made after it.
  struct ClosedFirst {
    int& h;
    ~ClosedFirst() {
      if (h > 0) {
        EXPECT_EQ(rf_close(h), 1);
      }
      h = 0;
    }
  };

  std::string first_item_of(const char* call) {
    std::vector<char> buf(600);
    if (rf_find(h, buf, {call}) <= 0) return "(no record)";
    const int n = rf_next_item(h, buf);
    if (n <= 0) return "(no item)";
    return std::string(buf.data(), static_cast<size_t>(n));
  }
};

// The Env whose reads and writes can go wrong half way: the n-th read from
// now returns at most cut bytes, or the n-th write from now lands only its
// first half and reports a failure.
class PartialEnv : public talm::EnvWrapper {
 public:
  explicit PartialEnv(talm::Env& base) : EnvWrapper(base) {}
  std::unique_ptr<talm::File> open(const std::string& path, talm::Access access,
                                   talm::OpenFailure* why) override {
    std::unique_ptr<talm::File> f = base().open(path, access, why);
    return f ? std::make_unique<File>(*this, std::move(f)) : nullptr;
  }
  void cut_read(int n, long long cut) {
    reads_left_ = n;
    cut_ = cut;
  }
  void tear_write(int n) { writes_left_ = n; }

 private:
  class File : public talm::FileWrapper {
   public:
    File(PartialEnv& env, std::unique_ptr<talm::File> f) : FileWrapper(std::move(f)), env_(env) {}
    long long read_at(long long pos, std::span<char> out) override {
      const long long got = base().read_at(pos, out);
      return env_.reads_left_ > 0 && --env_.reads_left_ == 0 ? std::min(got, env_.cut_) : got;
    }
    bool write_at(long long pos, std::span<const char> data) override {
      if (env_.writes_left_ > 0 && --env_.writes_left_ == 0) {
        base().write_at(pos, data.first(data.size() / 2));
        return false;
      }
      return base().write_at(pos, data);
    }

   private:
    PartialEnv& env_;
  };
  int reads_left_ = 0;
  long long cut_ = 0;
  int writes_left_ = 0;
};

TEST_F(ReadWindowFileTest, AFailedLoadIsReportedAndNotKept) {
  talm::FaultEnv faults(talm::env());
  talm::ScopedEnv scoped(faults);
  const ClosedFirst closed{h};
  reopen(0);
  const std::string far = first_item_of("U139");
  ASSERT_EQ(far.substr(500), "U139");
  // The window now holds U139's page; the read that would load U100's
  // fails, and so does the find that needed it.
  faults.fail_read(1);
  std::vector<char> rec(64);
  EXPECT_EQ(rf_find(h, rec, {"U100"}), 0);
  EXPECT_EQ(rf_errno, RF_READ_ERROR);
  // The next find reads the file again and gets the true bytes.
  const long long before = faults.reads();
  EXPECT_EQ(first_item_of("U100"), std::string(500, 'a') + "U100");
  EXPECT_GT(faults.reads(), before);
  EXPECT_TRUE(read_window_agrees(h));
}

TEST_F(ReadWindowFileTest, AShortLoadIsReportedAndNotKept) {
  PartialEnv short_reads(talm::env());
  talm::ScopedEnv scoped(short_reads);
  const ClosedFirst closed{h};
  reopen(0);
  ASSERT_EQ(first_item_of("U139").substr(500), "U139");
  for (const long long cut : {-1LL, 0LL, 5LL}) {
    std::vector<char> rec(64);
    ASSERT_GT(rf_find(h, rec, {"U120"}), 0) << cut;
    short_reads.cut_read(1, cut);
    // The window holds U120's page; the find below needs U101's, and no
    // read the library makes is as short as cut.
    EXPECT_EQ(rf_find(h, rec, {"U101"}), 0) << cut;
    EXPECT_EQ(rf_errno, RF_READ_ERROR) << cut;
    EXPECT_EQ(first_item_of("U101"), std::string(500, 'b') + "U101") << cut;
    EXPECT_TRUE(read_window_agrees(h)) << cut;
  }
}

TEST_F(ReadWindowFileTest, ASecondOpenTakesTheBytesFromTheDiskAgain) {
  const int32_t item = [&] {
    std::vector<char> rec(64);
    EXPECT_GT(rf_find(h, rec, {"U105"}), 0);
    std::vector<char> buf(600);
    EXPECT_EQ(rf_next_item(h, buf), 504);
    return current_position(h);
  }();
  ASSERT_EQ(first_item_of("U105"), std::string(500, 'f') + "U105");
  // Another program changed the item while this one did not hold the
  // lock (a forked child whose parent had the file open meets this): the
  // next open in this program reads it anew.
  std::string all = file_bytes();
  all.replace(static_cast<size_t>(item + kData), 3, "NEW");
  write_file(kFile, all);
  const int again = rf_open(kName, 0, 0);
  ASSERT_GT(again, 0);
  EXPECT_EQ(first_item_of("U105"), "NEW" + std::string(497, 'f') + "U105");
  EXPECT_TRUE(read_window_agrees(h));
  EXPECT_EQ(rf_close(again), 1);
}

TEST_F(ReadWindowFileTest, ATornWriteLeavesTheWindowToTheDisk) {
  PartialEnv torn(talm::env());
  talm::ScopedEnv scoped(torn);
  const ClosedFirst closed{h};
  reopen(1);
  const std::string old_item = first_item_of("U110");
  ASSERT_EQ(old_item, std::string(500, 'k') + "U110");
  // The item is rewritten in place with one write, of which only the first
  // half reaches the file.
  const std::string fresh(504, 'Z');
  torn.tear_write(1);
  EXPECT_EQ(rf_rewrite(h, fresh.data(), static_cast<int>(fresh.size())), 0);
  EXPECT_EQ(rf_errno, RF_WRITE_ERROR);
  EXPECT_TRUE(read_window_agrees(h));
  // What the next read gives is what the file holds, not what the write
  // meant to put there nor what was there before.
  EXPECT_EQ(first_item_of("U110"), fresh.substr(0, 252) + old_item.substr(252));
}

}  // namespace
}  // namespace rf::test
