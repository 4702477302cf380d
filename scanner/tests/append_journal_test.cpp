// The append journal: an append cut short at any write is undone by the
// next run's recovery, whole appends whose marker was stored stay, and an
// import file that holds anything else is left alone.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>

#include "platform/fault_env.h"
#include "scanner/append_journal.h"
#include "scanner/journal_feed.h"
#include "scanner/mail_import.h"
#include "scanner/report_spool.h"
#include "scanner/tests/fixture.h"

namespace talm {
namespace {

using test::ChangeDir;
using test::read_file;
using test::TempDir;
using test::write_file;

TextPieces text_source(const std::string& text) {
  return [text, at = size_t{0}](std::span<char> buffer) mutable -> long long {
    size_t n = std::min(buffer.size(), text.size() - at);
    std::copy_n(text.data() + at, n, buffer.data());
    at += n;
    return static_cast<long long>(n);
  };
}

// The whole of a TextPieces.
std::string all_of(TextPieces text) {
  std::string out;
  std::string piece(1000, '\0');
  for (long long got; (got = text(piece)) > 0;) out.append(piece.data(), static_cast<size_t>(got));
  return out;
}

class Journal : public ::testing::Test {
 protected:
  Journal() : cd(dir.path()) {}
  // A report text of several messages, large enough for many writes.
  static std::string report(int messages) {
    std::string text;
    for (int m = 0; m < messages; ++m) {
      text += "SP Q" + std::to_string(m) + " < Q9BBS\nBulletins matching SCAN list\n\n";
      for (int i = 0; i < 50; ++i) text += "    " + std::to_string(i) + " line of the table\n";
      text += "/EX\n";
    }
    return text;
  }
  // Journal, append and nothing else, as a run that stops before its marker.
  bool journal_and_append(const std::string& text, uint32_t old_marker, uint32_t new_marker) {
    std::unique_ptr<File> mail = open_mail_import("MAIL.IN");
    if (!mail) return false;
    long long size = mail->size();
    long long offset = append_offset(*mail);
    JournalHead head{"MAIL.IN", size, size - offset, old_marker, new_marker};
    std::string problem;
    return write_journal(head, text_source(text), &problem) &&
           all_of(journal_text()) == test::crlf(text) && append_mail(*mail, text) && mail->sync();
  }
  TempDir dir;
  ChangeDir cd;
};

TEST_F(Journal, TextReadsBackAndRecordIsRemoved) {
  const std::string text = report(30);
  ASSERT_TRUE(journal_and_append(text, 5, 9));
  EXPECT_EQ(all_of(journal_text()), test::crlf(text));
  EXPECT_TRUE(remove_journal());
  EXPECT_EQ(recover_journal(9, nullptr), Recovery::kNone);
}

// The append stopped after every possible number of writes, journal
// included, then the next run's recovery with the marker unchanged: the
// import file is always exactly what it was, end marks included.
TEST_F(Journal, CrashAtAnyWriteIsUndone) {
  const std::string before = "SP OLD < Q9BBS\r\nold\r\n/EX\r\n\x1a\x1a\x1a";
  const std::string text = report(60);  // several 64 KiB pieces
  FaultEnv faults(system_env());
  long long writes = 0;
  {
    write_file("MAIL.IN", before);
    ScopedEnv scoped(faults);
    long long start = faults.writes();
    ASSERT_TRUE(journal_and_append(text, 5, 9));
    writes = faults.writes() - start;
  }
  ASSERT_GE(writes, 4);  // journal: head, text, head again; the append
  for (long long n = 0; n <= writes; ++n) {
    write_file("MAIL.IN", before);
    remove_journal();
    {
      ScopedEnv scoped(faults);
      faults.crash_after_writes(static_cast<int>(n));
      journal_and_append(text, 5, 9);
      faults.clear();
    }
    std::string note;
    Recovery r = recover_journal(5, &note);
    EXPECT_NE(r, Recovery::kFailed) << n << note;
    EXPECT_NE(r, Recovery::kLeftAlone) << n << note;
    EXPECT_EQ(read_file("MAIL.IN"), before) << "after " << n << " writes: " << note;
    EXPECT_EQ(recover_journal(5, nullptr), Recovery::kNone) << n;
  }
}

// A kill inside one large write leaves any beginning of it: the text torn
// after any byte, over end marks it did or did not reach.
TEST_F(Journal, TornAtAnyByteIsUndone) {
  const std::string before = "old\r\n/EX\r\n\x1a\x1a\x1a\x1a";
  const std::string text = report(2);
  const std::string written = test::crlf(text);
  for (size_t torn = 0; torn <= written.size();
       torn += (torn < 10 || torn + 10 > written.size()) ? 1 : 97) {
    write_file("MAIL.IN", before);
    ASSERT_TRUE(journal_and_append(text, 5, 5));
    std::string after = before.substr(0, before.size() - 4) + written.substr(0, torn);
    if (torn < 4) after.append(4 - torn, '\x1a');
    write_file("MAIL.IN", after);
    std::string note;
    EXPECT_EQ(recover_journal(5, &note), Recovery::kRestored) << torn;
    EXPECT_EQ(read_file("MAIL.IN"), before) << torn;
  }
}

// A journal damaged anywhere, head or text, is never acted on: the import
// file stays exactly as it is.
TEST_F(Journal, DamagedJournalIsDiscarded) {
  const std::string text = report(3);
  std::mt19937 random(3);
  for (int round = 0; round < 100; ++round) {
    write_file("MAIL.IN", "old\r\n");
    ASSERT_TRUE(journal_and_append(text, 5, 9));
    const std::string appended = read_file("MAIL.IN");
    std::string journal = read_file(kJournalFileName);
    const size_t at = round < 50 ? random() % 200 : random() % journal.size();
    journal[at] = static_cast<char>(journal[at] ^ (1 + random() % 255));
    write_file(kJournalFileName, journal);
    std::string note;
    Recovery r = recover_journal(5, &note);
    EXPECT_TRUE(r == Recovery::kDiscarded || r == Recovery::kLeftAlone) << at << " " << note;
    EXPECT_EQ(read_file("MAIL.IN"), appended) << at;
  }
}

// A power loss before the journal was flushed loses it or leaves it
// unfinished; no append had begun, so the import file is as it was.
TEST_F(Journal, UnflushedJournalIsDiscarded) {
  write_file("MAIL.IN", "old\r\n");
  FaultEnv faults(system_env());
  for (unsigned seed = 1; seed <= 20; ++seed) {
    {
      ScopedEnv scoped(faults);
      std::unique_ptr<File> mail = open_mail_import("MAIL.IN");
      JournalHead head{"MAIL.IN", 5, 0, 5, 9};
      std::unique_ptr<File> raw = env().create(kJournalFileName, nullptr);
      ASSERT_TRUE(raw);
      raw->write_at(0, std::string("TALMERON journal 1\n"));
      faults.lose_unsynced_writes(seed);
    }
    std::string note;
    Recovery r = recover_journal(5, &note);
    EXPECT_TRUE(r == Recovery::kDiscarded || r == Recovery::kNone) << seed;
    EXPECT_EQ(read_file("MAIL.IN"), "old\r\n");
  }
}

TEST_F(Journal, StoredMarkerKeepsTheAppend) {
  write_file("MAIL.IN", "old\r\n");
  const std::string text = report(2);
  ASSERT_TRUE(journal_and_append(text, 5, 9));
  EXPECT_EQ(recover_journal(9, nullptr), Recovery::kCommitted);
  EXPECT_EQ(read_file("MAIL.IN"), "old\r\n" + test::crlf(text));
  EXPECT_EQ(recover_journal(9, nullptr), Recovery::kNone);
}

// Whatever else the import file holds after the old end, it stays: the host
// may have taken the messages, or another program appended its own.
TEST_F(Journal, OtherBytesAreLeftAlone) {
  const std::string text = report(3);
  const std::string torn = test::crlf(text).substr(0, 300);
  struct Case {
    const char* name;
    std::string after;  // the import file as the recovery finds it
    uint32_t marker;
  } cases[] = {
      {"AppendedBehindTheTornText", "old\r\n" + torn + "SP OTHER < X\r\n/EX\r\n", 5},
      {"TakenByTheHost", "", 5},
      {"ChangedInside", "old\r\n" + torn.substr(0, 100) + "X" + torn.substr(101), 5},
      {"MarkerMovedElsewhere", "old\r\n" + torn, 7},
  };
  for (const Case& c : cases) {
    write_file("MAIL.IN", "old\r\n");
    ASSERT_TRUE(journal_and_append(text, 5, 9));
    write_file("MAIL.IN", c.after);
    std::string note;
    EXPECT_EQ(recover_journal(c.marker, &note), Recovery::kLeftAlone) << c.name;
    EXPECT_NE(note.find("MAIL.IN left alone"), std::string::npos) << note;
    EXPECT_EQ(read_file("MAIL.IN"), c.after) << c.name;
    EXPECT_EQ(recover_journal(c.marker, nullptr), Recovery::kNone) << c.name;
  }
}

// The checksum of a text does not depend on how the text is cut into
// pieces: random texts of every length near the block sizes, cut at random
// places, against the text added in one piece.
TEST(JournalChecksumTest, PiecesOfAnySizeGiveTheSameChecksum) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    const size_t length = round < 100 ? static_cast<size_t>(round) : random() % 5000;
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(random());
    JournalChecksum whole;
    whole.add(text);
    JournalChecksum pieces;
    for (size_t at = 0; at < text.size();) {
      const size_t n = std::min<size_t>(text.size() - at, random() % 70);
      pieces.add(std::string_view(text).substr(at, n));
      at += n;
    }
    EXPECT_EQ(pieces.value(), whole.value()) << "length " << length;
    // Reading the value does not end the checksum: more text may follow.
    pieces.add("x");
    whole.add("x");
    EXPECT_EQ(pieces.value(), whole.value()) << "length " << length;
  }
}

// The changes a damaged or badly written journal shows: one byte changed
// anywhere (in a word, or among the last bytes), the same bit changed in two
// words that one lane takes, two different words swapped, a byte more or
// less. None of them leaves the checksum as it was.
TEST(JournalChecksumTest, ChangedTextsGiveAnotherChecksum) {
  auto sum = [](const std::string& text) {
    JournalChecksum checksum;
    checksum.add(text);
    return checksum.value();
  };
  std::mt19937 random(12);
  for (int round = 0; round < 300; ++round) {
    std::string text(64 + random() % 900, '\0');
    for (char& c : text) c = static_cast<char>('a' + random() % 26);
    const uint64_t before = sum(text);
    const size_t words = text.size() / 8;
    std::string changed = text;
    const size_t at = random() % text.size();
    changed[at] = static_cast<char>(changed[at] ^ (1 << (random() % 8)));
    EXPECT_NE(sum(changed), before) << "byte " << at;
    changed = text;
    const size_t word = random() % (words - 4);
    const size_t bit = random() % 8;
    changed[8 * word + 7] = static_cast<char>(changed[8 * word + 7] ^ (1 << bit));
    changed[8 * (word + 4) + 7] = static_cast<char>(changed[8 * (word + 4) + 7] ^ (1 << bit));
    EXPECT_NE(sum(changed), before) << "words " << word << " and " << word + 4;
    changed = text;
    const size_t a = random() % words, b = random() % words;
    std::swap_ranges(changed.begin() + 8 * a, changed.begin() + 8 * a + 8, changed.begin() + 8 * b);
    if (changed != text) {
      EXPECT_NE(sum(changed), before) << "words " << a << " and " << b << " swapped";
    }
    EXPECT_NE(sum(text + '\0'), before);
    EXPECT_NE(sum(text.substr(0, text.size() - 1)), before);
  }
}

// The byte-by-byte checksum (FNV-1a) of the earlier version's journals.
uint64_t byte_checksum(uint64_t sum, const std::string& bytes) {
  for (char c : bytes) {
    sum ^= static_cast<unsigned char>(c);
    sum *= 1099511628211ull;
  }
  return sum;
}
constexpr uint64_t kByteChecksumStart = 14695981039346656037ull;

// A journal in the layout both versions write: the magic line "TALMERON
// journal " and its version digit, the fixed-width fields, the path and the
// text, with a checksum that goes on from the text's checksum text_sum over
// the head as written with a checksum of 0, byte by byte.
std::string journal_bytes(char version, const JournalHead& head, const std::string& text,
                          uint64_t text_sum) {
  auto head_with = [&](uint64_t checksum) {
    char fields[256];
    std::snprintf(fields, sizeof(fields),
                  "TALMERON journal %c\n%020lld %020lld %010" PRIu32 " %010" PRIu32
                  " %020zu %016" PRIx64 " %020zu\n",
                  version, head.size, head.marks, head.old_marker, head.new_marker, text.size(),
                  checksum, head.import_path.size());
    return std::string(fields) + head.import_path + "\n";
  };
  return head_with(byte_checksum(text_sum, head_with(0))) + text;
}

// A journal as the earlier version of the scanner wrote it: version 1,
// checksummed byte by byte over the text and then the head.
std::string version_1_journal(const JournalHead& head, const std::string& text) {
  return journal_bytes('1', head, text, byte_checksum(kByteChecksumStart, text));
}

// The bytes of a journal that the earlier version of the scanner wrote, for
// a text of three short messages appended at byte 12,343 of
// "MAIL\MAIL.IN", over 2 end marks, as the marker was to move from 5 to 9.
constexpr std::string_view kEarlierJournal =
    "TALMERON journal 1\n00000000000000012345 00000000000000000002 0000000005 0000000009 "
    "00000000000000000084 53f3234cbbae3822 00000000000000000012\nMAIL\\MAIL.IN\n"
    "SP Q0 < Q9BBS\nBulletins\n/EX\nSP Q1 < Q9BBS\nBulletins\n/EX\nSP Q2 < Q9BBS\nBulletins\n/EX\n";

TEST_F(Journal, JournalOfTheEarlierVersionIsRecovered) {
  const std::string text =
      "SP Q0 < Q9BBS\nBulletins\n/EX\nSP Q1 < Q9BBS\nBulletins\n/EX\n"
      "SP Q2 < Q9BBS\nBulletins\n/EX\n";
  // The fixture below writes what that version wrote.
  EXPECT_EQ(version_1_journal({"MAIL\\MAIL.IN", 12345, 2, 5, 9}, text), kEarlierJournal);
  test::make_dirs("MAIL");
  const std::string before = std::string(12343, 'o') + "\x1a\x1a";
  write_file("MAIL/MAIL.IN", before.substr(0, 12343) + test::crlf(text).substr(0, 50));
  write_file(kJournalFileName, std::string(kEarlierJournal));
  std::string note;
  EXPECT_EQ(recover_journal(5, &note), Recovery::kRestored) << note;
  EXPECT_EQ(read_file("MAIL/MAIL.IN"), before);
  EXPECT_EQ(recover_journal(5, nullptr), Recovery::kNone);
}

// A journal left behind by the earlier version is still acted on, with the
// checksum it was written with: an append it recorded and did not finish is
// undone, a finished one is kept, and a damaged one is discarded.
TEST_F(Journal, EarlierVersionsJournalIsRecovered) {
  const std::string before = "SP OLD < Q9BBS\r\nold\r\n/EX\r\n\x1a\x1a";
  const std::string text = report(3);
  const std::string torn = before.substr(0, before.size() - 2) + test::crlf(text).substr(0, 2000);
  const JournalHead head{"MAIL.IN", static_cast<long long>(before.size()), 2, 5, 9};
  const std::string journal = version_1_journal(head, text);
  std::string damaged = journal;
  damaged[journal.size() - 100] ^= 0x20;
  struct Case {
    const char* name;
    std::string journal;
    uint32_t marker;
    Recovery result;
    std::string mail_after;
  } cases[] = {
      {"TornAppendIsUndone", journal, 5, Recovery::kRestored, before},
      {"StoredMarkerKeepsTheAppend", journal, 9, Recovery::kCommitted, torn},
      {"DamagedTextIsDiscarded", damaged, 5, Recovery::kDiscarded, torn},
  };
  for (const Case& c : cases) {
    write_file("MAIL.IN", torn);
    write_file(kJournalFileName, c.journal);
    std::string note;
    EXPECT_EQ(recover_journal(c.marker, &note), c.result) << c.name << ": " << note;
    EXPECT_EQ(read_file("MAIL.IN"), c.mail_after) << c.name;
    EXPECT_EQ(recover_journal(c.marker, nullptr), Recovery::kNone) << c.name;
  }
}

// Each version of the journal is read with its own checksum and line ends:
// this version writes version 3 (the text as appended, by words); version 2
// holds "\n" line ends, checksummed by words, and version 1 "\n" line ends
// checksummed byte by byte. A journal whose checksum is of another
// version's kind is discarded.
TEST_F(Journal, EachVersionIsCheckedWithItsOwnChecksum) {
  const std::string text = report(2);
  const std::string as_appended = test::crlf(text);
  const JournalHead head{"MAIL.IN", 5, 0, 5, 9};
  JournalChecksum words, words_appended;
  words.add(text);
  words_appended.add(as_appended);
  const uint64_t by_bytes = byte_checksum(kByteChecksumStart, text);
  write_file("MAIL.IN", "old\r\n");
  ASSERT_TRUE(journal_and_append(text, 5, 9));
  const std::string appended = read_file("MAIL.IN");
  EXPECT_EQ(read_file(kJournalFileName),
            journal_bytes('3', head, as_appended, words_appended.value()));
  struct Case {
    const char* name;
    std::string journal;
    Recovery result;
  } cases[] = {
      {"Version3ByWords", journal_bytes('3', head, as_appended, words_appended.value()),
       Recovery::kRestored},
      {"Version3WithLf", journal_bytes('3', head, text, words.value()), Recovery::kLeftAlone},
      {"Version2ByWords", journal_bytes('2', head, text, words.value()), Recovery::kRestored},
      {"Version1ByBytes", journal_bytes('1', head, text, by_bytes), Recovery::kRestored},
      {"Version2ByBytes", journal_bytes('2', head, text, by_bytes), Recovery::kDiscarded},
      {"Version1ByWords", journal_bytes('1', head, text, words.value()), Recovery::kDiscarded},
  };
  for (const Case& c : cases) {
    write_file("MAIL.IN", appended);
    write_file(kJournalFileName, c.journal);
    std::string note;
    EXPECT_EQ(recover_journal(5, &note), c.result) << c.name << ": " << note;
    EXPECT_EQ(read_file("MAIL.IN"), c.result == Recovery::kRestored ? "old\r\n" : appended)
        << c.name;
  }
}

// Text handed to the journal through the feed, in pieces of many sizes, on
// the feed's thread or without it: the journal holds it all, in order.
TEST_F(Journal, FeedWritesEveryPieceInOrder) {
  for (bool threaded : {false, true}) {
    std::mt19937 rng(threaded ? 7 : 3);
    std::string text, piece;
    {
      std::unique_ptr<JournalWriter> writer =
          JournalWriter::create(JournalHead{"MAIL.IN", 0, 0, 1, 2}, kJournalFileName, nullptr);
      ASSERT_TRUE(writer);
      JournalFeed feed(*writer, threaded);
      for (int i = 0; i < 60; ++i) {
        const size_t length = std::uniform_int_distribution<size_t>(0, 300000)(rng);
        for (size_t b = 0; b < length; ++b) {
          piece += (i + b) % 61 == 0 ? '\n' : static_cast<char>('a' + (i + b) % 26);
        }
        text += piece;
        ASSERT_TRUE(feed.add(piece)) << i;
        EXPECT_TRUE(piece.empty());
      }
      ASSERT_TRUE(feed.finish());
      ASSERT_TRUE(writer->seal(JournalHead{"MAIL.IN", 0, 0, 1, 2}, nullptr));
    }
    EXPECT_EQ(all_of(journal_text()), text) << threaded;
    EXPECT_TRUE(remove_journal());
  }
}

// A journal spool takes long texts given up to it whole once its journal's
// thread writes them, short ones and those given before by copy, and the
// journal holds all of it in the order given.
TEST_F(Journal, SpoolTakesLongTextsWholeAndKeepsTheirOrder) {
  const JournalHead head{"MAIL.IN", 0, 0, 1, 2};
  std::string expected;
  {
    ReportSpool spool(head);
    std::mt19937 rng(11);
    for (int i = 0; i < 40; ++i) {
      const size_t length = std::uniform_int_distribution<size_t>(0, 200000)(rng);
      std::string text(length, static_cast<char>('a' + i % 26));
      if (length > 0) text.back() = '\n';
      expected += text;
      if (i % 3 == 0) {
        spool.write(text, TextLineEnds::kCrLf);
      } else {
        spool.write_taking(text);
        EXPECT_TRUE(text.empty()) << i;
      }
    }
    EXPECT_EQ(spool.size(), expected.size());
    std::string problem;
    ASSERT_TRUE(spool.seal(head, &problem)) << problem;
    EXPECT_EQ(all_of(spool.reader()), expected);
  }
  EXPECT_TRUE(remove_journal());
}

// A piece that cannot be written fails the feed: its pieces after it are
// dropped, and finishing says so.
TEST_F(Journal, FeedReportsAFailedWrite) {
  for (bool threaded : {false, true}) {
    FaultEnv faults(system_env());
    ScopedEnv scoped(faults);
    std::unique_ptr<JournalWriter> writer =
        JournalWriter::create(JournalHead{"MAIL.IN", 0, 0, 1, 2}, kJournalFileName, nullptr);
    ASSERT_TRUE(writer);
    JournalFeed feed(*writer, threaded);
    faults.fail_write(3);
    bool refused = false;
    for (int i = 0; i < 10; ++i) {
      std::string piece(1000, 'x');
      refused = refused || !feed.add(piece);
    }
    // Without the thread the failure is known at once; with it, at the
    // latest when the feed finishes.
    if (!threaded) {
      EXPECT_TRUE(refused);
    }
    EXPECT_FALSE(feed.finish()) << threaded;
    EXPECT_LT(writer->length(), 10000) << threaded;
    faults.clear();
  }
}

}  // namespace
}  // namespace talm
