// The append journal: an append cut short at any write is undone by the
// next run's recovery, whole appends whose marker was stored stay, and an
// import file that holds anything else is left alone.
#include <gtest/gtest.h>

#include <random>

#include "platform/fault_env.h"
#include "scanner/append_journal.h"
#include "scanner/mail_import.h"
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
    return write_journal(head, text_source(text), &problem) && all_of(journal_text()) == text &&
           append_mail(*mail, text) && mail->sync();
  }
  TempDir dir;
  ChangeDir cd;
};

TEST_F(Journal, TextReadsBackAndRecordIsRemoved) {
  const std::string text = report(30);
  ASSERT_TRUE(journal_and_append(text, 5, 9));
  EXPECT_EQ(all_of(journal_text()), text);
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

}  // namespace
}  // namespace talm
