// The keyword file's keys and names, and the ASCII rules of its texts.
#include <gtest/gtest.h>

#include <string>

#include "kwfile/ascii.h"
#include "kwfile/schema.h"

namespace talm {
namespace {

using namespace std::string_literals;

// Checks functions that need no file: table cases for user keys, callsigns, keyword items and
// paths, then the ASCII helpers, two of them against all 256 byte values.
TEST(UserKey, IsTheFirstSixBytesPaddedWithNul) {
  const struct {
    std::string callsign;
    std::string key;
  } cases[] = {
      {"Q1ABC", "Q1ABC\0"s}, {"Q1ABCD", "Q1ABCD"}, {"Q1ABCDEF", "Q1ABCD"},   {"q1abc", "q1abc\0"s},
      {"", "\0\0\0\0\0\0"s}, {"111111", "111111"}, {"Q1\0X"s, "Q1\0X\0\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callsign);
    EXPECT_EQ(user_key(c.callsign), c.key);
    // The expected callsign ends at the first NUL or after six bytes: "Q1ABCDEF" gives "Q1ABCD",
    // and "Q1\0X" gives "Q1".
    EXPECT_EQ(callsign_of(c.key), c.callsign.substr(0, std::min(c.callsign.find('\0'), size_t{6})));
  }
}

TEST(UserKey, OnlyTheSixDigitOnesAreTheMarker) {
  EXPECT_TRUE(is_marker_key("111111"));
  // Seven digits are cut to six, so this callsign shares the marker's key.
  EXPECT_TRUE(is_marker_key(user_key("1111111")));
  EXPECT_TRUE(is_marker_key("111111XY"));  // a longer record keyed by its first 6 bytes
  for (std::string key : {"11111\0"s, "011111"s, "11111"s, "111 11"s, ""s, "I11111"s}) {
    EXPECT_FALSE(is_marker_key(key)) << key;
  }
}

TEST(UserKey, CallsignEndsAtTheFirstNulAndAtSixBytes) {
  EXPECT_EQ(callsign_of("Q1ABC\0"s), "Q1ABC");
  EXPECT_EQ(callsign_of("Q1ABCDXYZ"), "Q1ABCD");
  EXPECT_EQ(callsign_of("\0ABCDE"s), "");
  EXPECT_EQ(callsign_of(""), "");
}

TEST(KeywordItem, KeepsAtMostSixteenBytes) {
  EXPECT_EQ(keyword_item("SAT"), "SAT");
  EXPECT_EQ(keyword_item("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNOP");
  // Twenty bytes lose the last four; the sixteen above stay whole.
  EXPECT_EQ(keyword_item("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOP");
}

TEST(Names, JoinAFolderAndAName) {
  EXPECT_EQ(path_in("", kKeywordFileName), "TALMERON");
  EXPECT_EQ(path_in("BBS", kKeywordLockName), "BBS/TALMERON.LCK");
  EXPECT_EQ(path_in("BBS/", kScanLockName), "BBS/TALMSCAN.LCK");
  // A backslash at the end counts as a separator too, so no slash is added.
  EXPECT_EQ(path_in("C:\\BBS\\", kKeywordFileOnDisk), "C:\\BBS\\TALMERON.fil");
}

TEST(Ascii, UpperCasesOnlyAToZ) {
  EXPECT_EQ(upper_ascii("sat,Orbit-9 \xe4z{`"), "SAT,ORBIT-9 \xe4Z{`");
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    // In ASCII a lower-case letter is 32 above its capital. Bytes over 0x7F must stay as they are,
    // whatever the locale.
    const char want = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : ch;
    EXPECT_EQ(upper_ascii(ch), want) << c;
  }
}

TEST(Ascii, PadsOnTheLeftAndKeepsLongerTexts) {
  EXPECT_EQ(pad_left("0", 6), "     0");
  EXPECT_EQ(pad_left("", 3), "   ");
  EXPECT_EQ(pad_left("123456", 6), "123456");
  EXPECT_EQ(pad_left("1234567", 6), "1234567");
}

TEST(Ascii, WhiteSpaceIsTheSixBytesOfTheCLocale) {
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    if (is_white_space(static_cast<char>(c))) ++count;
  }
  // Exactly six bytes pass, so the six named below are the whole set.
  EXPECT_EQ(count, 6);
  for (char c : {' ', '\t', '\n', '\r', '\v', '\f'}) EXPECT_TRUE(is_white_space(c)) << int(c);
}

}  // namespace
}  // namespace talm
