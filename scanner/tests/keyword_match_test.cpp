// The addressee, subject and message-text tests, and message file paths.
#include <gtest/gtest.h>

#include <random>

#include "scanner/keyword_match.h"
#include "scanner/message_texts.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::make_dirs;
using test::TempDir;
using test::write_file;

TEST(MatchTo, WholeAddresseeOnlyAndCaseSensitive) {
  std::vector<std::string> keywords = {"SAT", "RADIO", "Dx"};
  struct Case {
    const char* to;
    bool want;
  };
  for (const Case& c :
       {Case{"RADIO", true}, Case{"SAT", true}, Case{"Dx", true}, Case{"radio", false},
        Case{"RADIOS", false}, Case{"RAD", false}, Case{"DX", false}, Case{"", false}}) {
    EXPECT_EQ(match_to(c.to, keywords), c.want) << c.to;
  }
}

TEST(MatchText, FindsKeywordsAnywhereAndUpperCasesTheText) {
  std::vector<std::string> keywords = {"SATELLITE", "RADIO"};
  std::string subject = "Packet radio news";
  EXPECT_TRUE(match_text(subject, keywords));
  EXPECT_EQ(subject, "PACKET RADIO NEWS");

  std::string other = "weather \xe9t\xe9 report";
  EXPECT_FALSE(match_text(other, keywords));
  EXPECT_EQ(other, "WEATHER \xe9T\xe9 REPORT");  // only a to z change
}

TEST(MatchText, LowerCaseKeywordNeverMatchesText) {
  std::vector<std::string> keywords = {"radio"};
  std::string text = "radio";
  EXPECT_FALSE(match_text(text, keywords));
}

TEST(MessagePath, BuiltFromPrefixLastDigitAndNumber) {
  struct Case {
    std::string prefix;
    uint32_t number;
    std::string want;
  };
  for (const Case& c :
       {Case{"", 42, "MAIL2\\M_000042.MES"}, Case{"MAIL\\", 987, "MAIL\\MAIL7\\M_000987.MES"},
        Case{"", 0, "MAIL0\\M_000000.MES"}, Case{"", 999999, "MAIL9\\M_999999.MES"},
        Case{"X\\", 1234567, "X\\MAIL7\\M_1234567.MES"},
        Case{"", 4294967295u, "MAIL5\\M_4294967295.MES"},
        Case{std::string(100, 'P') + "\\", 5, std::string(100, 'P') + "\\MAIL5\\M_000005.MES"}}) {
    EXPECT_EQ(message_file_path(c.prefix, c.number), c.want);
  }
}

class MessageFile : public ::testing::Test {
 protected:
  void SetUp() override { make_dirs(dir / "MAIL2"); }
  // Writes message 42's file and tests it against keywords.
  bool match(const std::string& text, std::vector<std::string> keywords = {"RADIO"}) {
    write_file(dir / "MAIL2/M_000042.MES", text);
    return match_message_file(42, dir.path() + "/", keywords);
  }
  TempDir dir;
};

TEST_F(MessageFile, SearchesEveryLineButForwardingHeaders) {
  struct Case {
    const char* name;
    std::string text;
    bool want;
  };
  const std::string long_line = std::string(300, 'x') + "RADIO" + std::string(100, 'y');
  const std::string split = std::string(252, 'x') + "RADIO";  // across 254 characters
  for (const Case& c : {
           Case{"OnLine", "R:000101/0000Z @:Q9BBS\nhello\nmy radio is on\n", true},
           Case{"OnlyOnHeader", "R:000101/0000Z radio\nR:radio\nhello\n", false},
           Case{"HeaderAfterText", "hello\nR: radio\nbye\n", false},
           Case{"LowerRIsText", "r: radio\n", true},
           Case{"BlankBeforeRIsText", " R: radio\n", true},
           Case{"CrLfFile", "R:x\r\nline\r\nRADIO\r\n", true},
           Case{"CrLfHeader", "R:radio\r\nnothing\r\n", false},
           Case{"LastLineWithoutLineEnd", "first\nradio at the end", true},
           Case{"OnlyLineWithoutLineEnd", "radio", true},
           Case{"FarInALongLine", long_line + "\n", true},
           Case{"AcrossOldPieceBoundary", split + "\n", true},
           Case{"HeaderTestOnlyAtLineStart", std::string(254, 'x') + "R:radio\n", true},
           Case{"NoKeyword", "nothing here\n", false},
           Case{"EmptyFile", "", false},
           Case{"CtrlZEndsTheText", "nothing\n\x1aradio\n", false},
       }) {
    EXPECT_EQ(match(c.text), c.want) << c.name;
  }
}

TEST_F(MessageFile, MissingFileIsNoMatch) {
  std::vector<std::string> keywords = {"RADIO"};
  EXPECT_FALSE(match_message_file(42, dir.path() + "/", keywords));
  EXPECT_FALSE(match_message_file(43, dir.path() + "/", keywords));  // no MAIL3 folder
}

TEST_F(MessageFile, FoundInAnyLetterCase) {
  make_dirs(dir / "mail/mail7");
  write_file(dir / "mail/mail7/m_000987.mes", "radio\n");
  std::vector<std::string> keywords = {"RADIO"};
  EXPECT_TRUE(match_message_file(987, dir.path() + "/MAIL\\", keywords));
}

TEST_F(MessageFile, AnyKeywordOfTheList) {
  EXPECT_TRUE(match("antenna for 2m\n", {"SAT", "ANTENNA"}));
  EXPECT_FALSE(match("antenna for 2m\n", {"SAT", "ANTENNAS"}));
}

// Message files are read in pieces of 64 KiB: a keyword that straddles a
// piece border, far into a line many pieces long, is found as in the whole
// line, and a forwarding header stays one however long it is.
TEST_F(MessageFile, LinesFarLongerThanAPieceAreSearchedWhole) {
  constexpr size_t kPiece = 64 * 1024;
  for (size_t border : {kPiece, 3 * kPiece}) {
    for (size_t at = border - 5; at <= border + 1; ++at) {
      std::string line(4 * kPiece, 'x');
      line.replace(at, 5, "radio");
      EXPECT_TRUE(match("first\n" + line + "\nlast\n")) << at;
      EXPECT_FALSE(match("first\nR:" + line + "\nlast\n")) << at;
      // Kept and unkept texts give the same answers.
      write_file(dir / "MAIL2/M_000042.MES", "x\n" + line);
      for (size_t budget : {size_t{0}, 2 * kPiece, size_t{64} << 20}) {
        MessageTexts texts(budget);
        const std::vector<std::string> hit = {"NOTHING", "RADIO"};
        const std::vector<std::string> miss = {"RADIOS"};
        EXPECT_TRUE(match_message_file(42, dir.path() + "/", hit, texts)) << budget;
        EXPECT_FALSE(match_message_file(42, dir.path() + "/", miss, texts)) << budget;
        EXPECT_TRUE(match_message_file(42, dir.path() + "/", hit, texts)) << budget;
      }
    }
  }
}

// Random lines cut into random pieces against a search of the whole line.
TEST(PieceSearch, FindsWhatTheWholeLineHolds) {
  std::mt19937 random(11);
  const std::vector<std::string> keywords = {"ABCA", "B", "CCCCCCCCCCCCCCCC", "ACB"};
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    size_t size = random() % 60;
    for (size_t i = 0; i < size; ++i) line.push_back("ACCDDD"[random() % 6]);
    if (random() % 3 == 0) line.insert(random() % (line.size() + 1), keywords[random() % 4]);
    std::span<const std::string> some(keywords.data() + random() % 2, 2 + random() % 2);
    bool want = false;
    for (const std::string& k : some) want = want || line.find(k) != std::string::npos;
    PieceSearch search(some);
    // Another line before this one must not count.
    search.feed(std::string("ABCACCCCCCCCCCCCCCCCB").substr(0, random() % 10), true);
    bool found = false;
    size_t max_piece = 1 + random() % 8;
    for (size_t at = 0; at < line.size() || at == 0; at += max_piece) {
      bool last = at + max_piece >= line.size();
      found = search.feed(std::string_view(line).substr(at, max_piece), last) || found;
    }
    EXPECT_EQ(found, want) << line << " in pieces of " << max_piece;
  }
}

// A run reads each message file once: later users' tests are answered from
// the text kept, which is the same text the file gives.
TEST_F(MessageFile, TextsAreReadOncePerRun) {
  write_file(dir / "MAIL2/M_000042.MES", "R:000101 radio\nNew Antenna design\n");
  MessageTexts texts;
  const std::vector<std::string> first = {"ANTENNA"};
  const std::vector<std::string> second = {"RADIO"};
  EXPECT_TRUE(match_message_file(42, dir.path() + "/", first, texts));
  EXPECT_FALSE(match_message_file(42, dir.path() + "/", second, texts));  // only on the R: line
  EXPECT_FALSE(match_message_file(43, dir.path() + "/", first, texts));   // missing

  // Changes on disk are not seen again within the run...
  write_file(dir / "MAIL2/M_000042.MES", "nothing\n");
  make_dirs(dir / "MAIL3");
  write_file(dir / "MAIL3/M_000043.MES", "antenna\n");
  EXPECT_TRUE(match_message_file(42, dir.path() + "/", first, texts));
  EXPECT_FALSE(match_message_file(43, dir.path() + "/", first, texts));
  // ...while texts past the budget are read afresh every time.
  MessageTexts unkept(0);
  EXPECT_FALSE(match_message_file(42, dir.path() + "/", first, unkept));
  EXPECT_TRUE(match_message_file(43, dir.path() + "/", first, unkept));
}

}  // namespace
}  // namespace talm
