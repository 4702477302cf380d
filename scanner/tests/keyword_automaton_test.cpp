// The keyword automaton against a plain model: a keyword is found exactly
// when it holds no lower-case letter and occurs in the upper-cased text,
// whatever the bytes, the overlaps and the pieces the text comes in, with
// the table of next states and without it.
#include "scanner/keyword_automaton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "scanner/keyword_match.h"

namespace talm {
namespace {

std::set<uint32_t> model(const std::vector<std::string>& keywords, std::string text) {
  upper_case(text);
  std::set<uint32_t> found;
  for (uint32_t i = 0; i < keywords.size(); ++i) {
    if (findable_in_text(keywords[i]) && text.find(keywords[i]) != std::string::npos) {
      found.insert(i);
    }
  }
  return found;
}

std::set<uint32_t> found(const KeywordAutomaton& automaton,
                         const std::vector<std::string>& pieces) {
  KeywordHits hits(automaton.keyword_count());
  KeywordAutomaton::State state = KeywordAutomaton::start();
  for (const std::string& piece : pieces) state = automaton.feed(state, piece, hits);
  return {hits.found().begin(), hits.found().end()};
}

// Both forms of the automaton: with the table, and stepping the trie.
class Automaton : public ::testing::TestWithParam<size_t> {};

TEST_P(Automaton, FindsNestedOverlappingAndRepeatedKeywords) {
  const std::vector<std::string> keywords = {
      "HE", "SHE", "HERS", "HIS", "E", "SHE", "radio", "A\rB", std::string("\0X", 2)};
  KeywordAutomaton automaton(keywords, GetParam());
  struct Case {
    std::string text;
    std::set<uint32_t> want;
  };
  for (const Case& c : {
           Case{"ushers", {0, 1, 2, 4, 5}},
           Case{"his hers", {0, 2, 3, 4}},
           Case{"radio", {}},  // lower-case keywords are never found in text
           Case{"a\rb", {7}},
           Case{std::string("\0x", 2), {8}},
           Case{"", {}},
           Case{"hhhhhhhhhhshe", {0, 1, 4, 5}},
       }) {
    EXPECT_EQ(found(automaton, {c.text}), c.want) << c.text;
    EXPECT_EQ(model(keywords, c.text), c.want) << c.text;
  }
}

TEST_P(Automaton, MatchesTheModelOnRandomBytes) {
  // A small alphabet, so that keywords overlap, nest and repeat often.
  const std::string alphabet = std::string("ABab:R\r\0\xe9\xff", 10);
  std::mt19937 rng(11);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto random_text = [&](size_t max_length) {
    std::string s(pick(max_length + 1), ' ');
    for (char& c : s) c = alphabet[pick(alphabet.size())];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> keywords(1 + pick(12));
    for (std::string& k : keywords) {
      k = random_text(5);
      if (k.empty()) k = "A";
    }
    KeywordAutomaton automaton(keywords, GetParam());
    for (int t = 0; t < 20; ++t) {
      std::string text = random_text(40);
      // The text in up to three pieces: the state carries over.
      size_t a = pick(text.size() + 1);
      size_t b = a + pick(text.size() - a + 1);
      std::vector<std::string> pieces = {text.substr(0, a), text.substr(a, b - a), text.substr(b)};
      ASSERT_EQ(found(automaton, pieces), model(keywords, text)) << "round " << round;
    }
  }
}

// Text lines: a keyword is found when one line, CR left out, holds it;
// long texts (walked as two halves) as well as short ones.
TEST_P(Automaton, FindsKeywordsInLinesAsTheModelDoes) {
  const std::string alphabet = std::string("ABab\r\n\0\xe9", 8);
  std::mt19937 rng(12);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> keywords(1 + pick(10));
    for (std::string& k : keywords) {
      k.assign(1 + pick(6), ' ');
      for (char& c : k) c = "ABb\xe9"[pick(4)];
    }
    KeywordAutomaton automaton(keywords, GetParam());
    std::string text(pick(2) ? pick(40) : 256 + pick(600), ' ');
    for (char& c : text) c = alphabet[pick(alphabet.size())];
    std::set<uint32_t> want;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      std::set<uint32_t> in_line = model(keywords, line);
      want.insert(in_line.begin(), in_line.end());
    }
    KeywordHits hits(keywords.size());
    automaton.feed_lines(KeywordAutomaton::start(), text, hits);
    ASSERT_EQ(std::set<uint32_t>(hits.found().begin(), hits.found().end()), want)
        << "round " << round;
  }
}

// A long text is walked in parts from line starts near its quarters: a
// keyword at every place around such a start is found, never across the
// line end.
TEST_P(Automaton, KeywordsAroundThePartsOfLongTexts) {
  const std::vector<std::string> keywords = {"KEYW", "XK"};
  KeywordAutomaton automaton(keywords, GetParam());
  for (size_t line_end = 0; line_end + 5 < 1200; ++line_end) {
    std::string text(1200, 'x');
    for (size_t at = 96; at < text.size(); at += 97) text[at] = '\n';
    text[line_end] = '\n';
    text.replace(line_end + 1, 4, "KEYW");
    KeywordHits hits(keywords.size());
    automaton.feed_lines(KeywordAutomaton::start(), text, hits);
    // "XK" would be found only across the line end.
    EXPECT_EQ(hits.found(), std::vector<uint32_t>{0}) << line_end;
  }
}

INSTANTIATE_TEST_SUITE_P(TableAndTrie, Automaton,
                         ::testing::Values(KeywordAutomaton::kDefaultTableCells, size_t{0}),
                         [](const auto& p) { return p.param ? "Table" : "Trie"; });

TEST(KeywordAutomaton, LargeKeywordSetsStepTheTrie) {
  std::vector<std::string> keywords;
  for (int i = 0; i < 2000; ++i) keywords.push_back("K" + std::to_string(i * 7919));
  EXPECT_TRUE(KeywordAutomaton(keywords).uses_table());
  KeywordAutomaton small_table(keywords, 1000);
  EXPECT_FALSE(small_table.uses_table());
  EXPECT_EQ(found(small_table, {"see k15838 and k7919"}), (std::set<uint32_t>{1, 2}));
}

TEST(KeywordHits, ClearForgetsEveryId) {
  KeywordHits hits(3);
  EXPECT_TRUE(hits.add(2));
  EXPECT_FALSE(hits.add(2));
  EXPECT_TRUE(hits.has(2));
  hits.clear();
  EXPECT_FALSE(hits.has(2));
  EXPECT_TRUE(hits.found().empty());
  EXPECT_TRUE(hits.add(2));
  EXPECT_EQ(hits.found(), std::vector<uint32_t>{2});
}

}  // namespace
}  // namespace talm
