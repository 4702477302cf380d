// Tests of DOS text files: line reading (CR dropped, Ctrl-Z as the end, a
// last line without LF, lines of any length) and CR LF line ends.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "platform/text.h"
#include "testsupport/temp_dir.h"

namespace {

void write_fixture(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::vector<std::string> read_lines(const std::string& path) {
  talm::TextReader reader = talm::TextReader::open(path);
  EXPECT_TRUE(reader.ok());
  std::vector<std::string> lines;
  std::string line;
  while (reader.read_line(line)) lines.push_back(line);
  EXPECT_FALSE(reader.error());
  return lines;
}

struct TextCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

class TextReaderLines : public testing::TestWithParam<TextCase> {};

TEST_P(TextReaderLines, SplitsAsDosText) {
  talm::TempDir dir;
  write_fixture("IN.TXT", GetParam().content);
  EXPECT_EQ(read_lines("IN.TXT"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TextReaderLines,
    testing::Values(TextCase{"EmptyFile", "", {}},
                    TextCase{"CrLfLines", "one\r\ntwo\r\n", {"one", "two"}},
                    TextCase{"BareLfLines", "one\ntwo\n", {"one", "two"}},
                    TextCase{"CrInsideLineDropped", "a\rb\r\r\n", {"ab"}},
                    TextCase{"LastLineWithoutLf", "one\r\ntwo", {"one", "two"}},
                    TextCase{"EmptyLinesKept", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
                    TextCase{"OnlyCrLf", "\r\n", {""}},
                    TextCase{"CtrlZEndsFile", "one\r\n\x1Atwo\r\n", {"one"}},
                    TextCase{"CtrlZEndsLastLine", "one\r\ntw\x1Ao\r\n", {"one", "tw"}},
                    TextCase{"CtrlZFirst", "\x1Aone\r\n", {}},
                    TextCase{"NulAndHighBytesKept",
                             std::string("a\0b\xC4\r\n", 6),
                             {std::string("a\0b\xC4", 4)}}),
    [](const testing::TestParamInfo<TextCase>& p) { return p.param.name; });

TEST(TextReader, LongLineComesWhole) {
  talm::TempDir dir;
  std::string longline(100000, 'x');
  for (size_t i = 0; i < longline.size(); i += 7) longline[i] = static_cast<char>('a' + i % 26);
  write_fixture("LONG.TXT", "a\r\n" + longline + "\r\nb");
  EXPECT_EQ(read_lines("LONG.TXT"), (std::vector<std::string>{"a", longline, "b"}));
}

// The reader fetches the file in chunks of some power of two: a CR LF, a
// Ctrl-Z or a line that straddles a chunk border must not change the lines.
TEST(TextReader, ChunkBordersDoNotSplitLines) {
  talm::TempDir dir;
  for (size_t border = 4096; border <= 65536; border *= 2) {
    for (size_t first = border - 2; first <= border + 1; ++first) {
      const std::string a(first, 'a');
      write_fixture("BIG.TXT", a + "\r\nsecond\r\n\x1Alost\r\n");
      EXPECT_EQ(read_lines("BIG.TXT"), (std::vector<std::string>{a, "second"})) << first;
      // The Ctrl-Z itself on the border.
      const std::string b(first - 1, 'b');
      write_fixture("BIG.TXT", b + "\n\x1A" + "lost\n");
      EXPECT_EQ(read_lines("BIG.TXT"), (std::vector<std::string>{b})) << first;
    }
  }
}

TEST(TextReader, EndIsSticky) {
  talm::TempDir dir;
  write_fixture("IN.TXT", "x\r\n\x1Ay\r\n");
  talm::TextReader reader = talm::TextReader::open("in.txt");
  std::string line;
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(reader.read_line(line));
}

TEST(TextReader, MissingFileReadsNothing) {
  talm::TempDir dir;
  talm::TextReader reader = talm::TextReader::open("NOSUCH.TXT");
  EXPECT_FALSE(reader.ok());
  std::string line = "stale";
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(reader.error());
}

TEST(TextReader, ReadErrorIsReported) {
  talm::TempDir dir;
  write_fixture("IN.TXT", "one\r\ntwo\r\n");
  talm::FaultEnv fault(talm::system_env());
  talm::ScopedEnv scoped(fault);
  talm::TextReader reader = talm::TextReader::open("IN.TXT");
  ASSERT_TRUE(reader.ok());
  fault.fail_read(1);
  std::string line;
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_TRUE(reader.error());
  EXPECT_FALSE(reader.read_line(line));
}

// The pieces of every line, each with whether it ended its line.
std::vector<std::pair<std::string, bool>> read_pieces(const std::string& path, size_t max_piece) {
  talm::TextReader reader = talm::TextReader::open(path);
  std::vector<std::pair<std::string, bool>> pieces;
  std::string piece;
  bool ends_line = false;
  while (reader.read_piece(piece, max_piece, &ends_line)) pieces.emplace_back(piece, ends_line);
  return pieces;
}

TEST(TextReaderPieces, BoundedPiecesOfOneLine) {
  talm::TempDir dir;
  write_fixture("IN.TXT", "abcdefg\r\nabc\r\nabcdef\n\nab\r\r\n\x1Atail\n");
  using P = std::pair<std::string, bool>;
  EXPECT_EQ(read_pieces("IN.TXT", 3), (std::vector<P>{{"abc", false},
                                                      {"def", false},
                                                      {"g", true},
                                                      {"abc", true},
                                                      {"abc", false},
                                                      {"def", true},
                                                      {"", true},
                                                      {"ab", true}}));
  // A last line without LF that fills its piece ends with the file.
  write_fixture("IN.TXT", "abcdef");
  EXPECT_EQ(read_pieces("IN.TXT", 3), (std::vector<P>{{"abc", false}, {"def", true}}));
  write_fixture("IN.TXT", "abc\r\x1A");
  EXPECT_EQ(read_pieces("IN.TXT", 3), (std::vector<P>{{"abc", true}}));
}

// The lines of a DOS text as a plain model reads them: CR dropped, Ctrl-Z
// the end, LF the end of a line, and a last line without LF kept when it
// holds anything but CRs.
std::vector<std::string> model_lines(const std::string& content) {
  std::vector<std::string> lines;
  std::string line;
  bool any = false;
  for (char c : content) {
    if (c == '\x1A') break;
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      any = false;
      continue;
    }
    line.push_back(c);
    any = true;
  }
  if (any) lines.push_back(line);
  return lines;
}

// Random files of short and long lines with CR, LF and a rare Ctrl-Z: the
// pieces of each line, joined, are exactly the lines of the model, as are
// the lines that read_line gives, and only a line's last piece says that it
// ends the line.
TEST(TextReaderPieces, PiecesJoinToTheWholeLines) {
  talm::TempDir dir;
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    std::string content;
    size_t size = random() % 3 == 0 ? 70000 + random() % 70000 : random() % 400;
    const char alphabet[] = "ab\r\n\r\nxyz";
    for (size_t i = 0; i < size; ++i) {
      content.push_back(random() % 5000 == 0 ? '\x1A'
                                             : alphabet[random() % (sizeof(alphabet) - 1)]);
      if (random() % 3000 == 0) content.append(random() % 40000, 'q');
    }
    write_fixture("R.TXT", content);
    const size_t max_piece = 1 + random() % 20000;
    std::vector<std::string> joined;
    bool in_line = false;
    for (const auto& [piece, ends] : read_pieces("R.TXT", max_piece)) {
      ASSERT_LE(piece.size(), max_piece);
      if (!ends) {
        ASSERT_EQ(piece.size(), max_piece);
      }
      if (!in_line) joined.emplace_back();
      joined.back() += piece;
      in_line = !ends;
    }
    EXPECT_FALSE(in_line);
    const std::vector<std::string> want = model_lines(content);
    EXPECT_EQ(joined, want) << "round " << round << " piece " << max_piece;
    EXPECT_EQ(read_lines("R.TXT"), want) << "round " << round;
  }
}

TEST(TextReaderPieces, ReadErrorEndsThePieces) {
  talm::TempDir dir;
  write_fixture("IN.TXT", std::string(100000, 'a') + "\n");
  talm::FaultEnv fault(talm::system_env());
  talm::ScopedEnv scoped(fault);
  talm::TextReader reader = talm::TextReader::open("IN.TXT");
  std::string piece;
  bool ends_line = false;
  ASSERT_TRUE(reader.read_piece(piece, 10, &ends_line));
  fault.fail_read(1);
  while (reader.read_piece(piece, 10, &ends_line)) {
  }
  EXPECT_TRUE(reader.error());
  EXPECT_TRUE(ends_line);
}

TEST(TextDosLineEnds, EachLfBecomesCrLf) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"no line end", "no line end"},
      {"a\n", "a\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"one\ntwo\nthree", "one\r\ntwo\r\nthree"},
  };
  for (const Case& c : cases) EXPECT_EQ(talm::dos_line_ends(c.in), c.out) << c.in;
}

TEST(TextDosLineEnds, WrittenTextReadsBack) {
  talm::TempDir dir;
  write_fixture("OUT.TXT", talm::dos_line_ends("head\n\nbody line\n/EX\n"));
  EXPECT_EQ(read_lines("OUT.TXT"), (std::vector<std::string>{"head", "", "body line", "/EX"}));
}

}  // namespace
