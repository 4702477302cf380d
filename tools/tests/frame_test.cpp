// The frame's pure parts: the caller's callsign and user key, the splitting
// of an argument into words, and keyword matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/keyword_frame.h"

namespace talm {
namespace {

using namespace std::string_literals;

// The expected user_key is the callsign filled up with NUL to six bytes. The s suffix keeps those
// bytes: "Q1\0\0\0\0"s has size 6, while the plain literal would end after Q1.
struct CallsignCase {
  const char* argument;  // nullptr: argv[1] missing
  std::string callsign;
  std::string user_key;
};

// Blanks and hyphens in front are skipped, the callsign runs to the next blank or hyphen, and the
// result is cut to six characters, so " - Q1ABC-5" gives Q1ABC. Letter case is kept. A missing
// argument and one of separators only both give an empty callsign and a key of six NULs.
TEST(CallerCallsign, TakesTheCallsignWithoutSuffixCutToSixCharacters) {
  const CallsignCase cases[] = {
      {"Q1ABC", "Q1ABC", "Q1ABC\0"s},         {"Q1ABC-5", "Q1ABC", "Q1ABC\0"s},
      {"Q1ABCD-12", "Q1ABCD", "Q1ABCD"},      {"Q1ABCDE", "Q1ABCD", "Q1ABCD"},
      {"Q1ABCDEFGHIJ-3", "Q1ABCD", "Q1ABCD"}, {"--Q1ABC", "Q1ABC", "Q1ABC\0"s},
      {" - Q1ABC-5", "Q1ABC", "Q1ABC\0"s},    {"q1abc", "q1abc", "q1abc\0"s},
      {"Q1ABC OTHER", "Q1ABC", "Q1ABC\0"s},   {"Q1", "Q1", "Q1\0\0\0\0"s},
      {"- -", "", "\0\0\0\0\0\0"s},           {"", "", "\0\0\0\0\0\0"s},
      {nullptr, "", "\0\0\0\0\0\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument ? c.argument : "(missing)");
    Caller caller = caller_callsign(c.argument);
    EXPECT_EQ(caller.callsign, c.callsign);
    EXPECT_EQ(caller.user_key, c.user_key);
  }
}

// Collects the words in the order split_words hands them to its callback, so the tests check their
// order too.
std::vector<std::string> words_of(const std::string& argument) {
  std::vector<std::string> words;
  split_words(argument, [&](const std::string& w) { words.push_back(w); });
  return words;
}

// A run of separators counts as one, and separators at either end add no empty word: ",,," gives
// no words.
TEST(SplitWords, SplitsAtBlanksCommasAndLineFeedsAndUpperCases) {
  struct Case {
    std::string argument;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"sat,orbit", {"SAT", "ORBIT"}},
      {"sat orbit", {"SAT", "ORBIT"}},
      {"sat\norbit", {"SAT", "ORBIT"}},
      {",sat", {"SAT"}},
      {"sat,", {"SAT"}},
      {" ,\n sat ,\n, orbit\n\n", {"SAT", "ORBIT"}},
      {"Sat", {"SAT"}},
      {"sat,x", {"SAT", "X"}},
      {",,,", {}},
      {" \n ", {}},
      {"", {}},
      // Only blanks, commas and line feeds separate; only a to z change.
      {"a\tb;c\rd", {"A\tB;C\rD"}},
      {"q1abc/p?", {"Q1ABC/P?"}},
      {"\xe4t\xfc", {"\xe4T\xfc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(words_of(c.argument), c.words);
  }
}

TEST(SplitWords, SplitsAnArgumentOfAnyLengthWhole) {
  // Far past the 254 characters a DOS command line could carry.
  std::string argument;
  std::vector<std::string> expected;
  // A blank follows each even number and a comma each odd one, which makes 1890 characters ending
  // in a separator.
  for (int i = 0; i < 400; ++i) {
    std::string w = "w" + std::to_string(i);
    argument += w + (i % 2 ? "," : " ");
    expected.push_back("W" + std::to_string(i));
  }
  EXPECT_EQ(words_of(argument), expected);

  // The splitter must not shorten a word, even one far longer than the 16 characters the add tool
  // stores.
  const std::string long_word(1000, 'k');
  EXPECT_EQ(words_of("a," + long_word + ",b"),
            (std::vector<std::string>{"A", std::string(1000, 'K'), "B"}));
}

// The item has to be a prefix of the word, never the reverse: SAT matches SATNET on its three
// bytes, while SATNET is longer than SAT and cannot match.
TEST(KeywordMatches, MatchesWhenTheWordBeginsWithTheWholeItem) {
  const std::string item40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD";
  struct Case {
    std::string item;
    std::string word;
    bool matches;
  };
  const Case cases[] = {
      {"SAT", "SAT", true},
      {"SAT", "SATNET", true},
      {"SATNET", "SAT", false},
      {"ORBIT", "ORBIT", true},
      {"ORBIT", "ORBITS", true},
      {"ORBIT", "ORB", false},
      {"ORBIT", "XORBIT", false},
      {"SAT", "sat", false},  // no case change here
      {"X", "X", true},
      {"X", "Y", false},
      {"0123456789ABCDEF", "0123456789ABCDEFGHIJ", true},
      // An item longer than 16 bytes is compared whole.
      {item40, item40, true},
      {item40, item40 + "XYZ", true},
      {item40, item40.substr(0, 16), false},
      {item40, item40.substr(0, 39) + "X", false},
      {"A\0B"s, "A\0BC"s, true},
      {"A\0B"s, "A"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item + " / " + c.word);
    // The span carries the item's length, so a NUL inside it is compared like any other byte.
    EXPECT_EQ(keyword_matches(std::span<const char>(c.item.data(), c.item.size()), c.word),
              c.matches);
  }
}

}  // namespace
}  // namespace talm
