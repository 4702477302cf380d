// The table of keywords and owners against a plain model (a map from each
// keyword to the users who hold it): keywords of any bytes and length,
// shared, repeated by one user, empty, lower-case, and sets large enough
// that the table grows many times.
#include "scanner/keyword_owners.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scanner/keyword_automaton.h"

namespace talm {
namespace {

using namespace std::string_literals;

struct Model {
  std::vector<std::string> first_seen;  // the distinct keywords, as they first appear
  std::map<std::string, std::vector<uint32_t>> owners;
  std::vector<bool> searchable;
};

Model model_of(const std::vector<ScanUser>& users) {
  Model m;
  for (uint32_t u = 0; u < users.size(); ++u) {
    bool searchable = false;
    for (const std::string& k : users[u].keywords) {
      auto [it, added] = m.owners.try_emplace(k);
      if (added) m.first_seen.push_back(k);
      if (it->second.empty() || it->second.back() != u) it->second.push_back(u);
      searchable = searchable || findable_in_text(k);
    }
    m.searchable.push_back(searchable);
  }
  return m;
}

std::vector<uint32_t> as_vector(std::span<const uint32_t> s) { return {s.begin(), s.end()}; }

void expect_as_model(const std::vector<ScanUser>& users, const std::vector<std::string>& others) {
  const Model m = model_of(users);
  const KeywordOwners owners(users);
  ASSERT_EQ(owners.keywords().size(), m.first_seen.size());
  for (uint32_t id = 0; id < m.first_seen.size(); ++id) {
    const std::string& k = m.first_seen[id];
    ASSERT_EQ(owners.keywords()[id], k) << id;
    EXPECT_EQ(as_vector(owners.owners(id)), m.owners.at(k)) << k;
    EXPECT_EQ(as_vector(owners.owners_of(k)), m.owners.at(k)) << k;
  }
  for (const std::string& text : others) {
    if (m.owners.count(text) == 0) {
      EXPECT_TRUE(owners.owners_of(text).empty()) << text;
    }
  }
  size_t searchable = 0;
  for (uint32_t u = 0; u < users.size(); ++u) {
    EXPECT_EQ(owners.searchable(u), m.searchable[u]) << u;
    searchable += m.searchable[u];
  }
  EXPECT_EQ(owners.searchable_count(), searchable);
}

TEST(KeywordOwners, HandPickedKeywords) {
  const std::vector<ScanUser> users = {
      {"Q1A", {"DX", "SAT", "DX"}},          // one user, the same keyword twice
      {"Q1B", {}},                           // no keywords
      {"Q1C", {"radio", ""}},                // neither can be found in text
      {"Q1D", {"SAT", "A\0B"s, "A"}},        // shared, with a NUL, and a prefix
      {"Q1E", {std::string(40, 'L'), "A"}},  // longer than any item the tools store
  };
  expect_as_model(users, {"", "D", "DXX", "SA", "A\0"s, "A\0BC"s, std::string(39, 'L'), "RADIO"});
  const KeywordOwners owners(users);
  EXPECT_EQ(as_vector(owners.owners_of("SAT")), (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(as_vector(owners.owners_of("radio")), std::vector<uint32_t>{2});
  EXPECT_TRUE(owners.owners_of("RADIO").empty());
  EXPECT_EQ(owners.searchable_count(), 3u);
}

TEST(KeywordOwners, NoUsersAndNoKeywords) {
  expect_as_model({}, {"", "X"});
  expect_as_model({{"Q1A", {}}, {"Q1B", {}}}, {"", "X"});
}

TEST(KeywordOwners, MatchesTheModelOnRandomKeywords) {
  std::mt19937 rng(21);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const std::string alphabet = "ABab\0\xff 9"s;
  auto random_bytes = [&](size_t max_length) {
    std::string s(pick(max_length + 1), ' ');
    for (char& c : s) c = alphabet[pick(alphabet.size())];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Mostly small pools, whose keywords many users share; now and then
    // thousands of distinct keywords.
    std::vector<std::string> pool(round % 20 == 0 ? 4000 : 1 + pick(40));
    for (std::string& k : pool) k = random_bytes(round % 3 == 0 ? 20 : 6);
    std::vector<ScanUser> users(pick(round % 20 == 0 ? 2000 : 30));
    for (ScanUser& user : users) {
      for (size_t n = pick(9); n > 0; --n) user.keywords.push_back(pool[pick(pool.size())]);
    }
    std::vector<std::string> others;
    for (int i = 0; i < 50; ++i) others.push_back(random_bytes(8));
    expect_as_model(users, others);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace talm
