// The three programs run as the host BBS starts them: in a fresh directory,
// with the caller's callsign, three host arguments and the caller's words.
// Every run must exit with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kwfile/schema.h"
#include "recfile/recfile.h"
#include "testsupport/keyword_fixture.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace talm {
namespace {

using namespace std::string_literals;

enum class Tool { kPut, kCut, kSee };

const char* program_of(Tool tool) {
  switch (tool) {
    case Tool::kPut:
      return TALMPUT_PATH;
    case Tool::kCut:
      return TALMCUT_PATH;
    case Tool::kSee:
      return TALMSEE_PATH;
  }
  return "";
}

const char* name_of(Tool tool) {
  switch (tool) {
    case Tool::kPut:
      return "@TALMPUT";
    case Tool::kCut:
      return "@TALMCUT";
    case Tool::kSee:
      return "@TALMSEE";
  }
  return "";
}

// Runs the tool in dir with args as argv[1] and after, and expects status 0.
std::string run_raw(Tool tool, const std::string& dir, const std::vector<std::string>& args) {
  ProgramResult r = run_program(program_of(tool), dir, args);
  EXPECT_EQ(r.status, 0) << name_of(tool);
  return r.out;
}

// Runs the tool for callsign with words from argv[5] on.
std::string run_tool(Tool tool, const std::string& dir, const std::vector<std::string>& words,
                     const std::string& callsign = "Q1ABC") {
  std::vector<std::string> args = {callsign, "0", "0", "0"};
  args.insert(args.end(), words.begin(), words.end());
  return run_raw(tool, dir, args);
}

const std::string kOpenError = "*** Error: Cannot open keyword file\n";
const std::string kEmptyList = "*** SCAN list empty ***\n\n";

const std::string kPutUsage =
    "\nUsage: @TALMPUT keyw1 keyw2...\n"
    "@TALMPUT adds the keywords 'keyw1', 'keyw2', etc, to\n"
    "your list of keywords for the TALMERON bulletin scanner.\n"
    "Keywords should be less than 16 characters long\n\n";
const std::string kCutUsage =
    "\nUsage: @TALMCUT keyw1 keyw2...\n"
    "@TALMCUT deletes keywords 'keyw1', 'keyw2', etc, from\n"
    "your list of keywords for the TALMERON bulletin scanner.\n\n";
const std::string kSeeUsage =
    "\nUsage: @TALMSEE\n"
    "@TALMSEE lists the keywords in your SCAN list.\n\n";

// The list tool's output for a list that is not empty.
std::string listing(const std::vector<std::string>& items) {
  std::string text = "\nYour SCAN list contains the following words:\n\n";
  for (const auto& item : items) text += item + "\n";
  return text + "*** End of SCAN list ***\n\n";
}

// The folder's entries after a run that opened the keyword file: the lock
// file beside it stays, as every program takes its lock there.
std::vector<std::string> with_lock_file(std::vector<std::string> names) {
  names.push_back(kKeywordLockName);
  std::sort(names.begin(), names.end());
  return names;
}

std::string added(const std::string& word) { return word + " added to SCAN list\n"; }
std::string deleted(const std::string& word) { return word + " deleted from SCAN list\n"; }

class Tools : public ::testing::Test {
 protected:
  std::string put(const std::vector<std::string>& words, const std::string& call = "Q1ABC") {
    return run_tool(Tool::kPut, dir.path(), words, call);
  }
  std::string cut(const std::vector<std::string>& words, const std::string& call = "Q1ABC") {
    return run_tool(Tool::kCut, dir.path(), words, call);
  }
  std::string see(const std::string& call = "Q1ABC") {
    return run_tool(Tool::kSee, dir.path(), {}, call);
  }
  std::string keyword_file() const { return dir.read_file(kKeywordFileOnDisk); }

  TempDir dir;
};

// --- Usage -------------------------------------------------------------------

TEST_F(Tools, UsageTextsAppearOnlyForAMissingShortOrQuestionFirstWordAndCreateNothing) {
  const std::vector<std::string> host = {"Q1ABC", "0", "0", "0"};
  auto with = [&](std::vector<std::string> words) {
    std::vector<std::string> args = host;
    args.insert(args.end(), words.begin(), words.end());
    return args;
  };
  struct Case {
    Tool tool;
    std::vector<std::string> args;
    const std::string& usage;
  };
  const Case cases[] = {
      {Tool::kPut, {}, kPutUsage},
      {Tool::kPut, {"Q1ABC"}, kPutUsage},
      {Tool::kPut, with({}), kPutUsage},
      {Tool::kPut, with({""}), kPutUsage},
      {Tool::kPut, with({"x"}), kPutUsage},
      {Tool::kPut, with({"?"}), kPutUsage},
      {Tool::kPut, with({"?sat"}), kPutUsage},
      {Tool::kPut, with({"?", "sat"}), kPutUsage},
      {Tool::kPut, with({"x", "sat"}), kPutUsage},
      {Tool::kCut, {}, kCutUsage},
      {Tool::kCut, with({}), kCutUsage},
      {Tool::kCut, with({"x"}), kCutUsage},
      {Tool::kCut, with({"?"}), kCutUsage},
      {Tool::kCut, with({"??"}), kCutUsage},
      {Tool::kCut, with({"?sat", "orbit"}), kCutUsage},
      {Tool::kSee, with({"?"}), kSeeUsage},
      {Tool::kSee, with({"?sat"}), kSeeUsage},
      {Tool::kSee, with({"?", "x"}), kSeeUsage},
  };
  for (const auto& c : cases) {
    std::string trace = name_of(c.tool);
    for (const auto& a : c.args) trace += " [" + a + "]";
    SCOPED_TRACE(trace);
    EXPECT_EQ(run_raw(c.tool, dir.path(), c.args), c.usage);
    EXPECT_TRUE(dir.entries().empty());
  }
}

TEST_F(Tools, ListToolListsUnlessTheFirstWordBeginsWithAQuestionMark) {
  const std::vector<std::vector<std::string>> arg_lists = {
      {"Q1ABC"},
      {"Q1ABC", "0", "0", "0"},
      {"Q1ABC", "0", "0", "0", ""},
      {"Q1ABC", "0", "0", "0", "x"},
      {"Q1ABC", "0", "0", "0", "sat", "?"},
      {"Q1ABC", "0", "0", "0", "x?"},
  };
  for (const auto& args : arg_lists) {
    SCOPED_TRACE(args.size());
    EXPECT_EQ(run_raw(Tool::kSee, dir.path(), args), kEmptyList);
  }
  EXPECT_EQ(put({"sat"}), added("SAT"));
  EXPECT_EQ(run_raw(Tool::kSee, dir.path(), {"Q1ABC", "0", "0", "0", "orbit", "moon"}),
            listing({"SAT"}));
}

TEST_F(Tools, AQuestionMarkAfterTheFirstArgumentIsAnOrdinaryWord) {
  EXPECT_EQ(put({"sat", "?"}), added("SAT") + added("?"));
  EXPECT_EQ(see(), listing({"SAT", "?"}));
  EXPECT_EQ(cut({"orbit", "?"}), deleted("?"));
  EXPECT_EQ(see(), listing({"SAT"}));
}

// --- The keyword file ----------------------------------------------------------

// The keyword file as a new caller's first list run leaves it: the empty file
// of the schema (179 bytes), with the caller's record in the root node's slot
// for Q and the record itself appended.
TEST_F(Tools, ListToolCreatesTheMissingKeywordFileAndTheCallersRecord) {
  EXPECT_EQ(see(), kEmptyList);
  std::string expected =
      "\x55\x4B\x01\x00\x0A\x00"                    // item chains, one index
      "\x10\x00\x02\x00\x01\x00\x06\x00\x00\x00"s;  // root 16, alphabet 2, 6 at 0
  std::string root(163, '\0');
  root[0] = '0';
  root[1 + 4 * 30] = '\xB3';  // Q has symbol 30; the record lies at 179
  root[161] = '\xA3';
  expected += root;
  expected +=
      "\x00"  // a record
      "\0\0\0\0"
      "\0\0\0\0"  // no back link, no items
      "\x06\x00"
      "\x00\x00"    // 6 data bytes, no slack
      "Q1ABC\0"     // the callsign padded with NUL
      "\x15\x00"s;  // 21 bytes in all
  EXPECT_EQ(keyword_file(), expected);
  EXPECT_EQ(dir.entries(), with_lock_file({kKeywordFileOnDisk}));
}

// A missing keyword file is created by every tool. A keyword file of 0 bytes,
// as a creation cut short by a kill once left, holds nothing: it is replaced
// as if it were missing, in whatever letter case it has.
TEST(ToolsCreateTheFile, EveryToolCreatesAMissingOrZeroByteKeywordFile) {
  const std::string header = "\x55\x4B\x01\x00\x0A\x00\x10\x00\x02\x00\x01\x00\x06\x00\x00\x00"s;
  struct Case {
    Tool tool;
    std::string output;
    std::vector<std::string> keywords;
  };
  const Case cases[] = {
      {Tool::kPut, added("SAT"), {"SAT"}},
      {Tool::kCut, "", {}},
      {Tool::kSee, kEmptyList, {}},
  };
  const struct {
    const char* empty_file;  // nullptr: no file at all
    const char* name;        // the name the keyword file has afterwards
  } starts[] = {{nullptr, "TALMERON.fil"},
                {"TALMERON.fil", "TALMERON.fil"},
                {"talmeron.FIL", "talmeron.FIL"}};
  for (const auto& start : starts) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name_of(c.tool)) + " " +
                   (start.empty_file ? start.empty_file : "none"));
      TempDir dir;
      if (start.empty_file) dir.write_file(start.empty_file, "");
      EXPECT_EQ(run_tool(c.tool, dir.path(), {"sat"}), c.output);
      std::string file = dir.read_file(start.name);
      EXPECT_EQ(file.substr(0, header.size()), header);
      EXPECT_EQ(stored_keywords("Q1ABC"), c.keywords);
      EXPECT_EQ(dir.entries(), with_lock_file({start.name}));
    }
  }
}

TEST(ToolsCreateTheFile, ADamagedOrForeignFileIsAnsweredWithTheOpenErrorAndLeftAsItIs) {
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"text", "TALMERON.fil", "SAT\r\nORBIT\r\n\x1a"},
      {"one byte", "TALMERON.fil", "U"},
      {"wrong magic", "TALMERON.fil",
       "\x55\x4A\x01\x00\x0A\x00\x10\x00\x02\x00\x01\x00\x06\x00\x00\x00"s},
      {"header only", "TALMERON.fil", "\x55\x4B\x01\x00\x0A\x00"s},
      {"no index", "TALMERON.fil", "\x55\x4B\x00\x00\x00\x00"s},
      {"other case", "talmeron.FIL", "not a record file"},
  };
  for (Tool tool : {Tool::kPut, Tool::kCut, Tool::kSee}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name_of(tool)) + " " + c.what);
      TempDir dir;
      dir.write_file(c.name, c.bytes);
      EXPECT_EQ(run_tool(tool, dir.path(), {"sat"}), kOpenError);
      EXPECT_EQ(dir.read_file(c.name), c.bytes);
      EXPECT_EQ(dir.entries(), with_lock_file({c.name}));
    }
  }
}

TEST(ToolsCreateTheFile, AFolderInThePlaceOfTheKeywordFileIsAnsweredWithTheOpenError) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(kKeywordFileOnDisk));
  for (Tool tool : {Tool::kPut, Tool::kCut, Tool::kSee}) {
    SCOPED_TRACE(name_of(tool));
    EXPECT_EQ(run_tool(tool, dir.path(), {"sat"}), kOpenError);
  }
  EXPECT_EQ(dir.entries(), with_lock_file({kKeywordFileOnDisk}));
}

// --- Add, list, delete ---------------------------------------------------------

TEST_F(Tools, AddListAndDeleteWithTheExactTexts) {
  EXPECT_EQ(put({"sat"}), "SAT added to SCAN list\n");
  EXPECT_EQ(put({"orbit"}), "ORBIT added to SCAN list\n");
  EXPECT_EQ(see(),
            "\nYour SCAN list contains the following words:\n\n"
            "SAT\nORBIT\n"
            "*** End of SCAN list ***\n\n");
  EXPECT_EQ(cut({"sat"}), "SAT deleted from SCAN list\n");
  EXPECT_EQ(see(),
            "\nYour SCAN list contains the following words:\n\n"
            "ORBIT\n"
            "*** End of SCAN list ***\n\n");
  EXPECT_EQ(cut({"Orbit"}), "ORBIT deleted from SCAN list\n");
  EXPECT_EQ(see(), "*** SCAN list empty ***\n\n");
  // The record stays, without items.
  EXPECT_EQ(stored_keywords("Q1ABC"), std::vector<std::string>{});
}

TEST_F(Tools, NewKeywordsGoBehindTheOldOnesInTheOrderGiven) {
  EXPECT_EQ(put({"sat,orbit"}), added("SAT") + added("ORBIT"));
  EXPECT_EQ(put({"moon", "dx"}), added("MOON") + added("DX"));
  EXPECT_EQ(see(), listing({"SAT", "ORBIT", "MOON", "DX"}));
  EXPECT_EQ(stored_keywords("Q1ABC"), (std::vector<std::string>{"SAT", "ORBIT", "MOON", "DX"}));
}

TEST_F(Tools, AWordAlreadyInTheListIsPassedOverAndChangesNothing) {
  EXPECT_EQ(put({"sat", "sat,SAT", "Sat"}), added("SAT"));
  const std::string before = keyword_file();
  EXPECT_EQ(put({"sat"}), "");
  EXPECT_EQ(keyword_file(), before);
  EXPECT_EQ(see(), listing({"SAT"}));
}

TEST_F(Tools, AWordThatMatchesNothingDeletesNothing) {
  EXPECT_EQ(put({"sat,orbit"}), added("SAT") + added("ORBIT"));
  const std::string before = keyword_file();
  EXPECT_EQ(cut({"moon", "orb", "xsat"}), "");
  EXPECT_EQ(keyword_file(), before);
}

TEST_F(Tools, EachWordOfADeleteSeesTheListAsTheWordsBeforeItLeftIt) {
  EXPECT_EQ(put({"sat,orbit,moon"}), added("SAT") + added("ORBIT") + added("MOON"));
  EXPECT_EQ(cut({"sat,sat", "moon"}), deleted("SAT") + deleted("MOON"));
  EXPECT_EQ(see(), listing({"ORBIT"}));
}

TEST_F(Tools, ListAndDeleteGiveANewCallerAnEmptyUserRecord) {
  EXPECT_EQ(put({"sat"}, "Q2XYZ"), added("SAT"));
  EXPECT_FALSE(stored_record("Q1ABC").has_value());
  EXPECT_EQ(see("Q1ABC"), kEmptyList);
  EXPECT_EQ(stored_record("Q1ABC"), "Q1ABC\0"s);
  EXPECT_EQ(stored_keywords("Q1ABC"), std::vector<std::string>{});

  EXPECT_EQ(cut({"sat"}, "Q3DEF"), "");
  EXPECT_EQ(stored_record("Q3DEF"), "Q3DEF\0"s);
  EXPECT_EQ(stored_keywords("Q3DEF"), std::vector<std::string>{});
  // The other caller's list is not touched.
  EXPECT_EQ(stored_keywords("Q2XYZ"), std::vector<std::string>{"SAT"});
}

TEST_F(Tools, EachCallerHasAListOfTheirOwn) {
  EXPECT_EQ(put({"sat"}, "Q1ABC"), added("SAT"));
  EXPECT_EQ(put({"orbit,sat"}, "Q2XYZ"), added("ORBIT") + added("SAT"));
  EXPECT_EQ(cut({"sat"}, "Q1ABC"), deleted("SAT"));
  EXPECT_EQ(see("Q1ABC"), kEmptyList);
  EXPECT_EQ(see("Q2XYZ"), listing({"ORBIT", "SAT"}));
}

// --- Prefix matching -----------------------------------------------------------

TEST_F(Tools, AddingSatnetBehindSatAddsNothingButSatBehindSatnetIsAdded) {
  EXPECT_EQ(put({"sat"}, "Q1ABC"), added("SAT"));
  EXPECT_EQ(put({"satnet"}, "Q1ABC"), "");
  EXPECT_EQ(see("Q1ABC"), listing({"SAT"}));

  EXPECT_EQ(put({"satnet"}, "Q2XYZ"), added("SATNET"));
  EXPECT_EQ(put({"sat"}, "Q2XYZ"), added("SAT"));
  EXPECT_EQ(see("Q2XYZ"), listing({"SATNET", "SAT"}));
}

TEST_F(Tools, DeletingTakesTheFirstItemThatTheWordBeginsWith) {
  // SAT alone: the word SATNET begins with it and deletes it.
  EXPECT_EQ(put({"sat,orbit"}, "Q1ABC"), added("SAT") + added("ORBIT"));
  EXPECT_EQ(cut({"satnet"}, "Q1ABC"), deleted("SATNET"));
  EXPECT_EQ(see("Q1ABC"), listing({"ORBIT"}));
  // ORB is shorter than the item ORBIT and deletes nothing.
  EXPECT_EQ(cut({"orb"}, "Q1ABC"), "");

  // SATNET then SAT: each word deletes its own item.
  EXPECT_EQ(put({"satnet,sat"}, "Q2XYZ"), added("SATNET") + added("SAT"));
  EXPECT_EQ(cut({"sat"}, "Q2XYZ"), deleted("SAT"));
  EXPECT_EQ(see("Q2XYZ"), listing({"SATNET"}));
  EXPECT_EQ(put({"sat"}, "Q3DEF"), added("SAT"));
  EXPECT_EQ(put({"satnet"}, "Q4GHI"), added("SATNET"));
  EXPECT_EQ(put({"sat"}, "Q4GHI"), added("SAT"));
  EXPECT_EQ(cut({"satnet"}, "Q4GHI"), deleted("SATNET"));
  EXPECT_EQ(see("Q4GHI"), listing({"SAT"}));
}

// --- Words ---------------------------------------------------------------------

TEST_F(Tools, WordsAreSplitAtBlanksCommasAndLineFeedsAndUpperCased) {
  EXPECT_EQ(put({"sat,orbit\nMoon  ,, \n", ",dX", "q1abc/p"}),
            added("SAT") + added("ORBIT") + added("MOON") + added("DX") + added("Q1ABC/P"));
  EXPECT_EQ(see(), listing({"SAT", "ORBIT", "MOON", "DX", "Q1ABC/P"}));
  EXPECT_EQ(cut({"moon\nDx,sAt"}), deleted("MOON") + deleted("DX") + deleted("SAT"));
  EXPECT_EQ(see(), listing({"ORBIT", "Q1ABC/P"}));
}

TEST_F(Tools, AOneCharacterWordAfterTheFirstIsAdded) {
  EXPECT_EQ(put({"sat,x"}), added("SAT") + added("X"));
  EXPECT_EQ(stored_keywords("Q1ABC"), (std::vector<std::string>{"SAT", "X"}));
}

TEST_F(Tools, WordsOfSixteenCharactersAreStoredWholeAndLongerOnesCut) {
  const std::string w16 = "ABCDEFGHIJKLMNOP";
  const std::string w20 = "QRSTUVWXYZ0123456789";
  EXPECT_EQ(put({"abcdefghijklmnop"}), added(w16));
  EXPECT_EQ(put({"qrstuvwxyz0123456789"}), added(w20));
  EXPECT_EQ(stored_keywords("Q1ABC"), (std::vector<std::string>{w16, w20.substr(0, 16)}));
  EXPECT_EQ(see(), listing({w16, w20.substr(0, 16)}));

  // The stored 16 characters match the whole word and every word that
  // begins with them.
  const std::string before = keyword_file();
  EXPECT_EQ(put({w20, w20.substr(0, 16) + "XYZ", w16 + "Q"}), "");
  EXPECT_EQ(keyword_file(), before);

  EXPECT_EQ(cut({w20}), deleted(w20));
  EXPECT_EQ(cut({w16}), deleted(w16));
  EXPECT_EQ(see(), kEmptyList);
}

TEST_F(Tools, AnArgumentOfAnyLengthIsSplitWhole) {
  // 60 words make an argument of 300 characters, past what a fixed working
  // buffer of 255 bytes would hold; the words at its end must arrive too.
  std::string argument;
  std::string expected;
  std::vector<std::string> stored;
  for (int i = 100; i < 160; ++i) {
    argument += "w" + std::to_string(i) + ",";
    expected += added("W" + std::to_string(i));
    stored.push_back("W" + std::to_string(i));
  }
  ASSERT_EQ(argument.size(), 300u);
  EXPECT_EQ(put({argument}), expected);
  EXPECT_EQ(stored_keywords("Q1ABC"), stored);

  // One word of 300 characters: confirmed whole, stored as 16.
  const std::string long_word(300, 'L');
  EXPECT_EQ(put({long_word}, "Q2XYZ"), added(long_word));
  EXPECT_EQ(stored_keywords("Q2XYZ"), std::vector<std::string>{std::string(16, 'L')});
}

// --- Callsigns -----------------------------------------------------------------

TEST_F(Tools, SuffixesLeadingHyphensAndLowerCaseNameTheSameCaller) {
  EXPECT_EQ(put({"sat"}, "Q1ABC-5"), added("SAT"));
  EXPECT_EQ(stored_record("Q1ABC"), "Q1ABC\0"s);
  for (const char* call : {"Q1ABC", "Q1ABC-12", "--Q1ABC", " -Q1ABC-1", "q1abc"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(see(call), listing({"SAT"}));
  }
  EXPECT_EQ(put({"orbit"}, "q1abc-2"), added("ORBIT"));
  EXPECT_EQ(cut({"sat"}, "-Q1ABC"), deleted("SAT"));
  EXPECT_EQ(see("Q1ABC"), listing({"ORBIT"}));
}

TEST_F(Tools, ALowerCaseCallsignIsStoredAsTyped) {
  EXPECT_EQ(see("q9xyz-3"), kEmptyList);
  EXPECT_EQ(stored_record("Q9XYZ"), "q9xyz\0"s);
}

TEST_F(Tools, CallsignsOfSevenOrMoreCharactersAreCutToSix) {
  EXPECT_EQ(put({"sat"}, "Q1ABCDE"), added("SAT"));
  EXPECT_EQ(stored_record("Q1ABCD"), "Q1ABCD");
  for (const char* call : {"Q1ABCD", "Q1ABCDXYZ", "Q1ABCD-7"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(see(call), listing({"SAT"}));
  }
  // A five-character callsign is another caller.
  EXPECT_EQ(see("Q1ABC"), kEmptyList);
}

// --- Items the add tool never writes -------------------------------------------

// Items longer than 16 bytes, written by other means, arrive whole: they are
// listed whole, match only words that begin with all of them, and can be
// deleted.
TEST_F(Tools, LongItemsAreKeywordsLikeAnyOther) {
  const std::string item40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD";
  const std::string largest(RF_MAX_DATA, 'Z');
  ASSERT_TRUE(store_keywords("Q1ABC", {"SAT", item40, largest}));
  EXPECT_EQ(see(), listing({"SAT", item40, largest}));

  // Words that begin with all of item40 match it; its first 16 characters
  // do not.
  EXPECT_EQ(put({item40, item40 + "XYZ"}), "");
  EXPECT_EQ(put({item40.substr(0, 16)}), added(item40.substr(0, 16)));

  EXPECT_EQ(cut({item40 + "XYZ"}), deleted(item40 + "XYZ"));
  EXPECT_EQ(stored_keywords("Q1ABC"),
            (std::vector<std::string>{"SAT", largest, item40.substr(0, 16)}));
#ifdef _WIN32
  GTEST_SKIP() << "a Windows command line of at most 32767 characters cannot pass the largest item";
#else
  EXPECT_EQ(cut({largest}), deleted(largest));
  EXPECT_EQ(see(), listing({"SAT", item40.substr(0, 16)}));
#endif
}

// A list whose second item cannot be read (its data length is 0) ends before
// it: the list tool shows the items before it, the delete tool finds nothing
// past it, and the add tool does not link a new item behind it.
TEST_F(Tools, AListEndsAtAnItemThatCannotBeRead) {
  ASSERT_TRUE(store_keywords("Q1ABC", {"SAT", "ORBIT"}));
  std::string bytes = keyword_file();
  const int32_t record = 179;
  const int32_t first = read_le32(bytes, record + 5);
  const int32_t second = read_le32(bytes, static_cast<size_t>(first) + 5);
  ASSERT_GT(second, first);
  bytes[static_cast<size_t>(second) + 9] = '\0';  // data_length 0
  bytes[static_cast<size_t>(second) + 10] = '\0';
  dir.write_file(kKeywordFileOnDisk, bytes);

  EXPECT_EQ(see(), listing({"SAT"}));
  EXPECT_EQ(cut({"orbit"}), "");
  EXPECT_EQ(put({"moon"}), "*** Error: Cannot update keyword file\n");
  EXPECT_EQ(keyword_file(), bytes);
  EXPECT_EQ(put({"sat"}), "");
  EXPECT_EQ(cut({"sat"}), deleted("SAT"));
  EXPECT_EQ(see(), kEmptyList);
}

#ifndef _WIN32
// Runs the tool for Q1ABC with words and its standard output redirected as
// redirection says (a shell redirection); returns its exit status as text.
std::string run_redirected(Tool tool, const std::string& dir, const std::string& redirection,
                           const std::string& words) {
  const std::string script = "\"$0\" Q1ABC 0 0 0 $1 " + redirection + "; echo $?";
  ProgramResult r = run_program("/bin/sh", dir, {"-c", script, program_of(tool), words});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// A console that cannot take the text (closed, or a full device) changes
// nothing for the run: the changes are made, and the status stays 0.
TEST_F(Tools, AClosedOrFullStandardOutputLeavesTheRunAndItsStatusAsTheyAre) {
  for (const std::string redirection : {">&-", ">/dev/full"}) {
    SCOPED_TRACE(redirection);
    TempDir inner;
    EXPECT_EQ(run_redirected(Tool::kPut, inner.path(), redirection, "sat,orbit"), "0\n");
    EXPECT_EQ(stored_keywords("Q1ABC"), (std::vector<std::string>{"SAT", "ORBIT"}));
    EXPECT_EQ(run_redirected(Tool::kCut, inner.path(), redirection, "sat"), "0\n");
    EXPECT_EQ(stored_keywords("Q1ABC"), std::vector<std::string>{"ORBIT"});
    EXPECT_EQ(run_redirected(Tool::kSee, inner.path(), redirection, ""), "0\n");
    EXPECT_EQ(run_redirected(Tool::kPut, inner.path(), redirection, "?"), "0\n");
    EXPECT_EQ(stored_keywords("Q1ABC"), std::vector<std::string>{"ORBIT"});
  }
}
#endif

}  // namespace
}  // namespace talm
