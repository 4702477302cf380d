// The shared scan's text test against the per-user one: for every keyword,
// MessageSearch finds it in a message file exactly when match_message_file
// matches that keyword alone, on hand-picked texts and on random ones built
// from the bytes that the text rules treat specially, however the text is
// cut into pieces.
#include "scanner/message_search.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/fault_env.h"
#include "scanner/keyword_match.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::make_dirs;
using test::TempDir;
using test::write_file;

const std::vector<std::string> kKeywords = {"RADIO",
                                            "R",
                                            "R:",
                                            "A",
                                            ":X",
                                            "RADIOS",
                                            "DIO",
                                            "radio",
                                            "\xe9",
                                            "AB",
                                            std::string("A\0B", 3),
                                            "A\rB",
                                            "XRADIO"};

class TextSearch : public ::testing::Test {
 protected:
  void SetUp() override { make_dirs(dir / "MAIL2"); }

  // The keywords the per-user test finds in text, one keyword at a time.
  std::set<uint32_t> reference(const std::string& text) {
    write_file(dir / "MAIL2/M_000042.MES", text);
    std::set<uint32_t> found;
    for (uint32_t i = 0; i < kKeywords.size(); ++i) {
      if (match_message_file(42, dir.path() + "/", std::span(&kKeywords[i], 1))) found.insert(i);
    }
    return found;
  }

  std::set<uint32_t> from_file(const std::string& text) {
    write_file(dir / "MAIL2/M_000042.MES", text);
    KeywordHits hits(kKeywords.size());
    EXPECT_TRUE(search.search_file(message_file_path(dir.path() + "/", 42), hits));
    return {hits.found().begin(), hits.found().end()};
  }

  std::set<uint32_t> from_pieces(const std::vector<std::string>& pieces) {
    KeywordHits hits(kKeywords.size());
    search.begin();
    for (const std::string& piece : pieces) {
      if (!search.feed(piece, hits)) break;
    }
    search.end(hits);
    return {hits.found().begin(), hits.found().end()};
  }

  TempDir dir;
  KeywordAutomaton automaton{kKeywords};
  MessageSearch search{automaton};
};

TEST_F(TextSearch, FollowsTheTextRules) {
  const std::string long_line = std::string(300, 'x') + "RADIO" + std::string(100, 'y');
  for (const std::string& text : {
           std::string("R:000101/0000Z @:Q9BBS\nhello\nmy radio is on\n"),
           std::string("R:000101/0000Z radio\nR:radio\nhello\n"),
           std::string("hello\nR: radio\nbye\n"),
           std::string("r: radio\n"),
           std::string(" R: radio\n"),
           std::string("R\r:radio\n"),  // CR dropped first: a header
           std::string("\rR:radio\n"),  // likewise
           std::string("R\nX\n"),       // a line that is only R
           std::string("R"),            // likewise, at the end without LF
           std::string("R\x1a:x"),      // likewise, ended by Ctrl-Z
           std::string("first\nradio at the end"),
           long_line + "\n",
           std::string(254, 'x') + "R:radio\n",
           std::string("nothing\n\x1aradio\n"),
           std::string("rad\nio\n"),    // never across lines
           std::string("rad\r\rio\n"),  // CR dropped inside a line
           std::string("a\0b\n", 4),    // NUL is text
           std::string("nul \0 then radio\n", 17),
           std::string("a\r\nb\n"),  // CR LF lines: no A CR B
           std::string("\xe9t\xe9\n"),
           std::string(""),
       }) {
    EXPECT_EQ(from_file(text), reference(text)) << text;
  }
}

// A text cut in two anywhere, by the end of a piece of the file, is
// searched as when it is whole: the start of a line may be on either side.
TEST_F(TextSearch, PieceEndsAnywhere) {
  for (const std::string& text : {std::string("x\n\r\rR\r:radio\nR radio\nR\n:dio\n"),
                                  std::string("R:a\r\nRadio\r\n\r\nR:b\r\nab")}) {
    const std::set<uint32_t> want = reference(text);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      EXPECT_EQ(from_pieces({text.substr(0, cut), text.substr(cut)}), want) << cut;
    }
  }
}

TEST_F(TextSearch, MissingFileIsNoMatch) {
  KeywordHits hits(kKeywords.size());
  EXPECT_FALSE(search.search_file(message_file_path(dir.path() + "/", 43), hits));
  EXPECT_TRUE(hits.found().empty());
}

TEST_F(TextSearch, MatchesThePerUserTestOnRandomTexts) {
  const std::vector<std::string> parts = {"R",    ":",    "R:",    "\r",   "\n",
                                          "\r\n", "\x1a", "radio", "A",    "B",
                                          "X",    " ",    "DIO",   "\xe9", std::string(1, '\0')};
  std::mt19937 rng(5);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 400; ++round) {
    // Short texts, and long ones that are searched as two halves at once.
    std::string text;
    for (size_t n = round % 2 ? pick(25) : 100 + pick(200); n > 0; --n) {
      const std::string& part = parts[pick(parts.size())];
      if (part == "\x1a" && round % 2 == 0 && pick(20)) continue;  // long texts end late
      text += part;
    }
    std::set<uint32_t> want = reference(text);
    ASSERT_EQ(from_file(text), want) << "round " << round;
    // The same text in random pieces, a piece boundary anywhere.
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size();) {
      size_t n = 1 + pick(4);
      pieces.push_back(text.substr(at, n));
      at += n;
    }
    ASSERT_EQ(from_pieces(pieces), want) << "round " << round;
  }
}

TEST_F(TextSearch, ReadErrorEndsTheText) {
  // The first piece is searched; the read after it fails.
  const std::string text = std::string(64 * 1024 - 6, 'x') + "\nRADIO\nDIO\n";
  write_file(dir / "MAIL2/M_000042.MES", text);
  FaultEnv faults(system_env());
  ScopedEnv scoped(faults);
  faults.fail_read(2);
  KeywordHits hits(kKeywords.size());
  EXPECT_TRUE(search.search_file(message_file_path(dir.path() + "/", 42), hits));
  // "RADIO" is whole in the first piece; "DIO" only inside it.
  std::set<uint32_t> found(hits.found().begin(), hits.found().end());
  EXPECT_EQ(found, (std::set<uint32_t>{0, 1, 3, 6}));
}

}  // namespace
}  // namespace talm
