// Users, their keywords and the walk in key order, against hand-picked
// files and against a simple model.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kwfile/keyword_file.h"
#include "kwfile/marker.h"
#include "kwfile/schema.h"
#include "kwfile/users.h"
#include "recfile/recfile.h"
#include "testsupport/keyword_fixture.h"
#include "testsupport/temp_dir.h"

namespace talm {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Runs the user and keyword calls on real files in a temporary folder. A test opens the shared
// file, finds or walks to a record, and then works on that record's items, since the calls act on
// the handle's current element. Changes are checked after a close, through the fixture or a new
// walk. Later tests cut files short to see how a walk ends, and the last one compares many random
// changes with a map.
class Users : public ::testing::Test {
 protected:
  void open(KeywordOpen how = KeywordOpen::kCreate) {
    // A failure here leaves open() but not the test, which then runs on with a closed file.
    ASSERT_EQ(open_keyword_file(file, how, 0ms), KwResult::kOk) << rf_errno;
  }
  // Also runs after a failed ASSERT, so the file does not stay open; where the test has closed it
  // already, this does nothing.
  void TearDown() override { close_keyword_file(file); }

  // The callsigns of the walk from first_user_after_marker on, and how it
  // ended.
  std::vector<std::string> walk_after_marker(KwResult* end) {
    std::vector<std::string> calls;
    std::string record;
    KwResult r = first_user_after_marker(file.handle, record);
    // The limit stops a walk that goes round in circles; end is then kOk, which no caller expects.
    for (; r == KwResult::kOk && calls.size() < 1000; r = next_record(file.handle, record)) {
      calls.push_back(callsign_of(record));
    }
    *end = r;
    return calls;
  }

  TempDir dir;
  KeywordFile file;
};

TEST_F(Users, ACallerIsAddedOnceWithNoKeywords) {
  open();
  ASSERT_EQ(find_user(file.handle, user_key("Q1ABC")), KwResult::kNotFound);
  ASSERT_EQ(find_or_add_user(file.handle, user_key("Q1ABC")), KwResult::kOk);
  // The old content must be gone afterwards: the call replaces the list and does not add to it.
  std::vector<std::string> keywords = {"X"};
  EXPECT_EQ(user_keywords(file.handle, keywords), KwResult::kOk);
  EXPECT_TRUE(keywords.empty());
  ASSERT_EQ(add_keyword_item(file.handle, "SAT"), KwResult::kOk);
  // Found again, with a lower-case callsign too: the index folds case.
  ASSERT_EQ(find_or_add_user(file.handle, user_key("q1abc")), KwResult::kOk);
  EXPECT_EQ(user_keywords(file.handle, keywords), KwResult::kOk);
  EXPECT_EQ(keywords, std::vector<std::string>{"SAT"});
  // Closing flushes the changes and frees the lock before the file is read back.
  close_keyword_file(file);
  EXPECT_EQ(stored_users(), (std::vector<FixtureUser>{{"Q1ABC", {"SAT"}}}));
}

TEST_F(Users, KeywordsAreAddedBehindTheCurrentElementAndCutToSixteen) {
  open();
  ASSERT_EQ(find_or_add_user(file.handle, user_key("Q1ABC")), KwResult::kOk);
  ASSERT_EQ(add_keyword_item(file.handle, "SAT"), KwResult::kOk);
  ASSERT_EQ(add_keyword_item(file.handle, "ABCDEFGHIJKLMNOPQRST"), KwResult::kOk);
  // Walk to the first item and delete it; the walk goes on behind it.
  ASSERT_EQ(find_user(file.handle, user_key("Q1ABC")), KwResult::kOk);
  std::vector<char> buffer = element_buffer();
  std::string_view item;
  ASSERT_EQ(next_keyword(file.handle, buffer, item), KwResult::kOk);
  EXPECT_EQ(item, "SAT");
  ASSERT_EQ(delete_current_item(file.handle), KwResult::kOk);
  // No new search is needed after the delete: the next read gives the item that followed the
  // deleted one.
  ASSERT_EQ(next_keyword(file.handle, buffer, item), KwResult::kOk);
  EXPECT_EQ(item, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(next_keyword(file.handle, buffer, item), KwResult::kEnd);
  close_keyword_file(file);
  EXPECT_EQ(stored_keywords("Q1ABC"), std::vector<std::string>{"ABCDEFGHIJKLMNOP"});
}

TEST_F(Users, TheWalkStartsAfterTheMarkerWithOrWithoutIt) {
  // The users are out of key order on purpose. "0ABC" sorts before "111111", so a walk from the
  // marker on leaves it out whether or not the marker record exists.
  const std::vector<FixtureUser> users = {
      {"Q2XYZ", {"DX"}}, {"0ABC", {"SAT"}}, {"Q1ABC", {}}, {"9A1AA", {"X"}}};
  for (bool marker : {false, true}) {
    SCOPED_TRACE(marker);
    // Each round gets its own folder, so the file with the marker does not meet the one without.
    TempDir inner;
    if (marker) {
      make_keyword_file("", users, "    42");
    } else {
      make_keyword_file("", users);
    }
    open(KeywordOpen::kRead);
    KwResult end;
    EXPECT_EQ(walk_after_marker(&end), (std::vector<std::string>{"9A1AA", "Q1ABC", "Q2XYZ"}));
    EXPECT_EQ(end, KwResult::kEnd);
    close_keyword_file(file);
  }
}

TEST_F(Users, AWalkOverOnlyTheMarkerOrNothingEndsAtOnce) {
  // The one user sorts before the marker, so nothing follows it.
  make_keyword_file("", {{"0ABC", {}}}, "     0");
  open(KeywordOpen::kRead);
  KwResult end;
  EXPECT_TRUE(walk_after_marker(&end).empty());
  EXPECT_EQ(end, KwResult::kEnd);
  close_keyword_file(file);
  ASSERT_EQ(std::remove(kKeywordFileOnDisk), 0);
  // Opens with kCreate, which builds an empty file in place of the removed one.
  open();
  std::string record;
  EXPECT_EQ(first_record(file.handle, record), KwResult::kEnd);
  EXPECT_EQ(first_user_after_marker(file.handle, record), KwResult::kEnd);
}

// One walk reads every user through one buffer: each user gets exactly its
// own items, whatever the user before it held.
TEST_F(Users, OneWalkGivesEachUserItsOwnKeywords) {
  // The first user's items are the longest, so leftovers in the shared buffer would show up in the
  // short ones after it. The others cover no items, a NUL inside an item, lower case and the same
  // word twice.
  const std::vector<FixtureUser> users = {
      {"Q1AAA", {std::string(300, 'L'), "LONGER THAN SIXTEEN BYTES", "SAT"}},
      {"Q1BBB", {"DX"}},
      {"Q1CCC", {}},
      {"Q1DDD", {"A\0B"s, "radio", "DX", "DX"}},
      {"Q1EEE", {"X"}}};
  make_keyword_file("", users, "     7");
  open(KeywordOpen::kRead);
  UserWalk walk(file.handle);
  std::string record;
  ASSERT_EQ(walk.first_record(record), KwResult::kOk);
  EXPECT_TRUE(is_marker_key(record));
  std::vector<FixtureUser> seen;
  // Starts the walk over behind the marker; the marker read just before must not turn up among the
  // users.
  KwResult r = walk.first_user_after_marker(record);
  for (; r == KwResult::kOk && seen.size() < 100; r = walk.next_record(record)) {
    // What the vector held before is replaced.
    FixtureUser user{callsign_of(record), {"LEFT OVER"}};
    ASSERT_EQ(walk.user_keywords(user.keywords), KwResult::kOk);
    seen.push_back(user);
  }
  EXPECT_EQ(r, KwResult::kEnd);
  EXPECT_EQ(seen, users);
}

// On a damaged file a walk through one buffer reads what the calls one by
// one read, and ends the same way.
TEST_F(Users, OneWalkReadsADamagedFileAsSingleCallsDo) {
  std::vector<FixtureUser> users;
  for (int i = 0; i < 30; ++i) {
    // The middle keyword runs from 1 to 5 bytes, so the cuts below fall at differing places within
    // the items.
    users.push_back({"Q" + std::to_string(100 + i), {"SAT", std::string(i % 5 + 1, 'K'), "DX"}});
  }
  make_keyword_file("", users, "     0");
  const std::string bytes = dir.read_file(kKeywordFileOnDisk);
  // Cuts at 200, 297, 394 and so on, each made from the whole bytes read above and not from the
  // file cut before.
  for (size_t cut = 200; cut < bytes.size(); cut += 97) {
    SCOPED_TRACE(cut);
    dir.write_file(kKeywordFileOnDisk, bytes.substr(0, cut));
    // Each run: the callsigns and keywords read and every result, in turn.
    auto read_all = [&](bool one_walk) {
      std::vector<std::string> trace;
      EXPECT_EQ(open_keyword_file(file, KeywordOpen::kRead, 0ms), KwResult::kOk);
      // Made in both runs but used in one; the other goes through the single calls on the same
      // handle.
      UserWalk walk(file.handle);
      std::string record;
      KwResult r = one_walk ? walk.first_user_after_marker(record)
                            : first_user_after_marker(file.handle, record);
      for (int n = 0; n < 100; ++n) {
        // Noted before the break, so the result that ended the walk is compared too.
        trace.push_back(describe(r));
        if (r != KwResult::kOk) break;
        trace.push_back(callsign_of(record));
        std::vector<std::string> keywords;
        KwResult k = one_walk ? walk.user_keywords(keywords) : user_keywords(file.handle, keywords);
        // A failed keyword read does not stop the loop. The walk goes on to the next record, and
        // both ways must agree on what follows.
        trace.push_back(describe(k));
        trace.insert(trace.end(), keywords.begin(), keywords.end());
        r = one_walk ? walk.next_record(record) : next_record(file.handle, record);
      }
      close_keyword_file(file);
      return trace;
    };
    EXPECT_EQ(read_all(true), read_all(false));
  }
}

TEST_F(Users, AFileCutShortEndsTheWalkWithAReadErrorNotTheEnd) {
  std::vector<FixtureUser> users;
  for (int i = 0; i < 40; ++i) users.push_back({"Q" + std::to_string(100 + i), {"SAT", "DX"}});
  make_keyword_file("", users, "     0");
  std::string bytes = dir.read_file(kKeywordFileOnDisk);
  // Keeps the first 250 bytes, so that the file still opens but most of its content is gone.
  dir.write_file(kKeywordFileOnDisk, bytes.substr(0, 250));
  open(KeywordOpen::kRead);
  KwResult end;
  std::vector<std::string> calls = walk_after_marker(&end);
  EXPECT_LT(calls.size(), users.size());
  // Reported as kEnd, the loss would look like a file that simply has fewer users.
  EXPECT_EQ(end, KwResult::kReadError);
}

// A random sequence of adds and deletes of users' keywords, done through the
// module and mirrored in a sorted map, must leave a file whose walk gives
// the map exactly.
TEST_F(Users, RandomChangesMatchASortedMap) {
  // The fixed seed repeats the same changes on each run, so a failure can be looked into.
  std::mt19937 rng(20261220);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TempDir inner;
    std::map<std::string, std::vector<std::string>> model;  // upper-case callsign
    std::vector<char> buffer = element_buffer();
    // Each round closes and reopens the file six times, so later changes build on what was stored
    // and not on what a handle still held.
    for (int run = 0; run < 6; ++run) {
      open();
      for (int op = 0; op < 25; ++op) {
        // Four digits and three letters give 12 callsigns, and there are six words, so 25 changes
        // a run meet the same users and words again and again.
        const std::string call =
            "Q" + std::to_string(rng() % 4) + std::string(1, static_cast<char>('A' + rng() % 3));
        const std::string word = "W" + std::to_string(rng() % 6);
        ASSERT_EQ(find_or_add_user(file.handle, user_key(call)), KwResult::kOk);
        // Adds an empty entry for a new callsign, just as the file gained a user without keywords;
        // both stay, even when the change turns out to be a delete.
        std::vector<std::string>& list = model[call];
        std::string_view item;
        KwResult r;
        // Stops with the word as the current item, or with kEnd behind the last one. The delete
        // then hits the right item, and an add lands at the end, as push_back does in the model.
        while ((r = next_keyword(file.handle, buffer, item)) == KwResult::kOk && item != word) {
        }
        // Two changes in three are adds, so the lists tend to fill; a word that is already there
        // is not added twice.
        if (rng() % 3 != 0) {
          if (r == KwResult::kEnd) {
            ASSERT_EQ(add_keyword_item(file.handle, word), KwResult::kOk);
            list.push_back(word);
          }
        } else if (r == KwResult::kOk) {
          ASSERT_EQ(delete_current_item(file.handle), KwResult::kOk);
          list.erase(std::find(list.begin(), list.end(), word));
        }
      }
      // About half the runs store a marker as well. It must not disturb the users, and the walk
      // below skips it.
      if (rng() % 2 == 0) {
        ASSERT_EQ(store_marker(file.handle, rng() % 1000), KwResult::kOk);
      }
      ASSERT_EQ(close_keyword_file(file), KwResult::kOk);
    }
    open(KeywordOpen::kRead);
    std::string record;
    auto it = model.begin();
    KwResult r = first_user_after_marker(file.handle, record);
    for (; r == KwResult::kOk; r = next_record(file.handle, record), ++it) {
      // Checked before it is used: a user too many in the file would otherwise read past the end
      // of the map.
      ASSERT_NE(it, model.end());
      EXPECT_EQ(callsign_of(record), it->first);
      std::vector<std::string> keywords;
      ASSERT_EQ(user_keywords(file.handle, keywords), KwResult::kOk);
      EXPECT_EQ(keywords, it->second);
    }
    EXPECT_EQ(r, KwResult::kEnd);
    // The map must be used up as well, or the walk missed users at the end.
    EXPECT_EQ(it, model.end());
    close_keyword_file(file);
  }
}

}  // namespace
}  // namespace talm
