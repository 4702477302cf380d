// Tests of keys: the four alphabets' symbols, key order and equality, keys
// packed from several parts (from record data and from search strings),
// the current index, and the lengths derived from all key parts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "recfile/format.h"
#include "recfile/keys.h"
#include "recfile/recfile.h"
#include "recfile/tests/fixture.h"
#include "testsupport/temp_dir.h"

namespace {

using Bytes = std::string;

// The index definitions of a record file as they are read back from its
// descriptor area.
std::vector<rf::IndexDefinition> definitions_of(const Bytes& file) {
  std::vector<rf::IndexDefinition> defs;
  const rf::FileHeader header =
      rf::decode_header(std::span<const char, rf::kHeaderSize>(file.data(), rf::kHeaderSize));
  EXPECT_TRUE(
      rf::decode_descriptors(std::span<const char>(file.data() + rf::kHeaderSize,
                                                   static_cast<size_t>(header.descriptor_size)),
                             header.index_count, static_cast<int64_t>(file.size()), &defs));
  return defs;
}

// An open record file with the given indexes, in a folder of its own, and
// its index definitions as read back from the file; key steps work on the
// selected one.
class KeyFile {
 public:
  KeyFile(int index_count, const std::vector<int16_t>& indexes, int index = 0) : index_(index) {
    EXPECT_EQ(rf_create("KEYS", 1, index_count, indexes), 1) << rf_errno;
    handle_ = rf_open("KEYS", 1, index);
    EXPECT_GT(handle_, 0) << rf_errno;
    defs_ = definitions_of(rf::test::file_bytes("KEYS.fil"));
    EXPECT_EQ(defs_.size(), static_cast<size_t>(index_count));
  }
  ~KeyFile() { rf_close(handle_); }

  int handle() const { return handle_; }
  void select(int index) { index_ = index; }
  const rf::IndexDefinition& definition() const { return defs_.at(static_cast<size_t>(index_)); }
  const std::vector<rf::IndexDefinition>& definitions() const { return defs_; }

  int symbol(unsigned char byte) const { return rf::symbol_of(definition().alphabet, byte); }
  Bytes key(const Bytes& data) const {
    const rf::Key k = rf::build_key(definition(), std::span<const char>(data.data(), data.size()));
    return Bytes(k.begin(), k.end());
  }
  Bytes key(std::initializer_list<const char*> strings, bool* incomplete) const {
    const rf::Key k = rf::build_key(definition(), strings, incomplete);
    return Bytes(k.begin(), k.end());
  }
  int compare(const Bytes& a, const Bytes& b) const {
    return rf::compare_keys(definition(), rf::Key(a.begin(), a.end()), rf::Key(b.begin(), b.end()));
  }

 private:
  talm::TempDir dir_;
  int handle_ = 0;
  int index_ = 0;
  std::vector<rf::IndexDefinition> defs_;
};

// A file whose one index has the alphabet and one part (6, 0), the form of
// the keyword file's index.
std::vector<int16_t> six_bytes(int alphabet) { return {static_cast<int16_t>(alphabet), 6, 0, -1}; }

// --- Symbols ---------------------------------------------------------------

TEST(KeysSymbols, SpotValuesOfEachAlphabet) {
  const struct {
    int alphabet;
    unsigned char byte;
    int symbol;
  } cases[] = {
      // Letters: space, letters folded, digits and the rest unlisted.
      {0, 0x00, 1},
      {0, ' ', 3},
      {0, 'A', 4},
      {0, 'a', 4},
      {0, 'B', 5},
      {0, 'Z', 29},
      {0, 'z', 29},
      {0, '0', 2},
      {0, '9', 2},
      {0, '@', 2},
      {0, '[', 2},
      {0, '`', 2},
      {0, '{', 2},
      {0, '-', 2},
      // Digits: space is not listed.
      {1, 0x00, 1},
      {1, ' ', 2},
      {1, '0', 3},
      {1, '1', 4},
      {1, '9', 12},
      {1, '/', 2},
      {1, ':', 2},
      {1, 'A', 2},
      {1, '-', 2},
      // Alphanumeric.
      {2, 0x00, 1},
      {2, ' ', 3},
      {2, '0', 4},
      {2, '1', 5},
      {2, '9', 13},
      {2, 'A', 14},
      {2, 'a', 14},
      {2, 'G', 20},
      {2, 'Z', 39},
      {2, 'z', 39},
      {2, '/', 2},
      {2, ':', 2},
      {2, '@', 2},
      {2, '[', 2},
      {2, '`', 2},
      {2, '{', 2},
      {2, '-', 2},
      // Printable: every byte from 0x20 to 0x7F apart, case kept.
      {3, 0x00, 1},
      {3, 0x01, 2},
      {3, 0x1F, 2},
      {3, ' ', 3},
      {3, '!', 4},
      {3, '0', 19},
      {3, 'A', 36},
      {3, 'G', 42},
      {3, 'a', 68},
      {3, 'g', 74},
      {3, '~', 97},
      {3, 0x7F, 98},
  };
  for (const auto& c : cases) {
    KeyFile f(1, six_bytes(c.alphabet));
    EXPECT_EQ(f.symbol(c.byte), c.symbol)
        << "alphabet " << c.alphabet << " byte 0x" << std::hex << int{c.byte};
    EXPECT_EQ(rf::symbol_of(c.alphabet, c.byte), c.symbol);
  }
}

TEST(KeysSymbols, WholeTablesFitTheNodes) {
  const int slots[] = {30, 13, 40, 99};
  for (int a = 0; a < 4; ++a) {
    std::set<int> seen;
    for (int b = 0; b < 256; ++b) {
      const int s = rf::symbol_of(a, static_cast<unsigned char>(b));
      seen.insert(s);
      // Symbol 0 is the parent link; no byte may lead there or past the node.
      EXPECT_GE(s, 1) << a << " " << b;
      EXPECT_LT(s, slots[a]) << a << " " << b;
      if (b >= 0x80) {
        EXPECT_EQ(s, RF_SYMBOL_OTHER) << a << " " << b;
      }
      if (a == 3 && b >= 0x20 && b <= 0x7F) {
        EXPECT_EQ(s, b - 0x1D) << b;
      }
      if (a == 3 && b >= 0x01 && b < 0x20) {
        EXPECT_EQ(s, RF_SYMBOL_OTHER) << b;
      }
    }
    // Every slot from 1 to the last is some byte's symbol.
    for (int s = 1; s < slots[a]; ++s) EXPECT_TRUE(seen.count(s)) << a << " " << s;
  }
}

TEST(KeysSymbols, FollowTheIndexAlphabet) {
  // Index 0: alphanumeric; index 1: printable.
  KeyFile f(2, {2, 6, 0, -1, 3, 2, 6, -1}, 1);
  EXPECT_EQ(f.symbol('a'), 68);
  f.select(0);
  EXPECT_EQ(f.symbol('a'), 14);
  f.select(1);
  EXPECT_EQ(f.symbol('a'), 68);
}

// --- Key order -------------------------------------------------------------

struct OrderCase {
  int alphabet;
  Bytes a, b;
  int expected;  // compare_keys(a, b): the symbol difference, or 0
};

TEST(KeysOrder, CompareGivesTheFirstSymbolDifference) {
  const OrderCase cases[] = {
      // The keyword index: the marker, then digits, then letters.
      {2, "111111", "9A1AA", 5 - 13},
      {2, "9A1AA", "G0ABC", 13 - 20},
      {2, "0ABCDE", "111111", 4 - 5},
      {2, "-ZZZZZ", "111111", 2 - 5},  // an unlisted byte orders before digits
      {2, "-", " ", 2 - 3},            // and before space
      // Case folding.
      {2, "g0abc", "G0ABC", 0},
      {0, "g0abc", "G0ABC", 0},
      {3, "g0abc", "G0ABC", 74 - 42},
      // A shorter text before a longer one that begins with it.
      {2, "AB", "AB ", 1 - 3},
      {2, "AB ", "AB1", 3 - 5},
      {2, "AB", "AB1", 1 - 5},
      {2, Bytes("ABC\0\0\0", 6), "ABC1", 1 - 5},
      {2, Bytes("ABC\0\0\0", 6), "AB", 16 - 1},
      // Bytes of one symbol make equal keys.
      {1, "1-2", "1/2", 0},
      {1, "1-2", "1 2", 0},
      {1, "1A2", "1 2", 0},
      {0, "A-B", "A/B", 0},
      {2, "A-B", "A/B", 0},
      {2,
       "\xC4"
       "B",
       "-B", 0},
      {0,
       "\xFF"
       "B",
       "\x80"
       "B",
       0},
      {3,
       "\xC4"
       "B",
       "\x01"
       "B",
       0},
      {3, "A\x01", "A\x1F", 0},
      {3, "A-B", "A/B", 0x2D - 0x2F},
      // The digits alphabet tells only digits apart.
      {1, "DL1ABC", "XX1ZZZ", 0},
      {1, "A1", "A2", 4 - 5},
  };
  for (const OrderCase& c : cases) {
    KeyFile f(1, six_bytes(c.alphabet));
    const Bytes ka = f.key(c.a), kb = f.key(c.b);
    EXPECT_EQ(f.compare(ka, kb), c.expected) << c.alphabet << ": " << c.a << " / " << c.b;
    EXPECT_EQ(f.compare(kb, ka), -c.expected) << c.alphabet << ": " << c.b << " / " << c.a;
    EXPECT_EQ(f.compare(ka, ka), 0);
  }
}

// Keys are compared over their whole length: bytes behind a NUL still count.
TEST(KeysOrder, NoShortcutAtTheFirstNul) {
  KeyFile f(1, {2, 3, 0, 3, 3, -1});
  const Bytes a = f.key(Bytes("A\0\0XYZ", 6));
  const Bytes b = f.key(Bytes("A\0\0XYW", 6));
  ASSERT_EQ(a, Bytes("A\0XYZ\0", 6));
  EXPECT_EQ(f.compare(a, b), 39 - 36);
  EXPECT_EQ(f.compare(Bytes("A\0B\0\0\0", 6), Bytes("A\0C\0\0\0", 6)), 14 - 15);
}

// Key order is the order in which the index delivers records, and equal
// keys are duplicates.
TEST(KeysOrder, RecordsComeInKeyOrder) {
  KeyFile f(1, {2, 6, 0, -1});
  const int h = f.handle();
  for (const char* r : {"G0ABC", "111111", "9A1AA", "0ABCDE", "AB", "AB 1", "AB1"}) {
    ASSERT_EQ(rf_add(h, r, static_cast<int>(std::strlen(r))), 1) << r;
  }
  EXPECT_EQ(rf_add(h, "g0abc", 5), 0);
  EXPECT_EQ(rf_errno, RF_DUPLICATE_ADD + 0);
  std::vector<std::string> order;
  char buf[16];
  for (int n = rf_find_from(h, buf, {""}); n > 0; n = rf_next(h, buf)) {
    const std::string record(buf, static_cast<size_t>(n));
    order.push_back(record.substr(0, record.find('\0')));
  }
  EXPECT_EQ(rf_errno, RF_END_OF_INDEX);
  EXPECT_EQ(order,
            (std::vector<std::string>{"0ABCDE", "111111", "9A1AA", "AB", "AB 1", "AB1", "G0ABC"}));
}

// --- Building keys ---------------------------------------------------------

TEST(KeysBuild, PartsFromRecordDataArePacked) {
  const struct {
    Bytes data;
    Bytes key;
  } cases[] = {
      {"ABCXYZ", "ABCXYZ"},
      {Bytes("AB\0XYZ", 6), Bytes("AB\0XYZ", 6)},
      {Bytes("A\0\0XY\0", 6), Bytes("A\0XY\0\0", 6)},
      {Bytes("A\0\0XYZ", 6), Bytes("A\0XYZ\0", 6)},  // the second part moves up whole
      {Bytes("\0\0\0XYZ", 6), Bytes("\0XYZ\0\0", 6)},
      {Bytes("ABCX\0Z", 6), Bytes("ABCX\0\0", 6)},  // cut at the part's first NUL
      {"ABCDEFGH", "ABCDEF"},                       // bytes past the parts unused
      {"AB", Bytes("AB\0\0\0\0", 6)},               // data ends before a part
      {"ABCD", Bytes("ABCD\0\0", 6)},
  };
  KeyFile f(1, {2, 3, 0, 3, 3, -1});
  for (const auto& c : cases) EXPECT_EQ(f.key(c.data), c.key) << c.data;
}

TEST(KeysBuild, PartsAtTheirOffsets) {
  // Part (2, 4) first, then (3, 0): the key begins with the later bytes.
  KeyFile f(1, {3, 2, 4, 3, 0, -1});
  EXPECT_EQ(f.key("xyzwAB"), "ABxyz");
  EXPECT_EQ(f.key(Bytes("xyzwA\0", 6)), Bytes("A\0xyz", 5));
  EXPECT_EQ(f.key("xyzw"), Bytes("\0xyz\0", 5));
}

TEST(KeysBuild, PartsFromSearchStrings) {
  const struct {
    std::vector<const char*> strings;
    Bytes key;
    bool incomplete;
  } cases[] = {
      {{"AB", "XYZ"}, Bytes("AB\0XYZ", 6), false},
      {{"ABC", "XYZ"}, "ABCXYZ", false},
      {{"ABCD", "XYZW"}, "ABCXYZ", false},
      {{"", "XYZ"}, Bytes("\0XYZ\0\0", 6), false},
      {{"A", "XYZ"}, Bytes("A\0XYZ\0", 6), false},
      {{"AB", "XYZ", "more"}, Bytes("AB\0XYZ", 6), false},
      {{"AB", nullptr}, Bytes("AB\0\0\0\0", 6), true},
      {{"AB"}, Bytes("AB\0\0\0\0", 6), true},
      {{nullptr, "XYZ"}, Bytes(6, '\0'), true},
      {{}, Bytes(6, '\0'), true},
  };
  KeyFile f(1, {2, 3, 0, 3, 3, -1});
  for (const auto& c : cases) {
    // The strings travel as an initializer list, as rf_find passes them.
    bool incomplete = !c.incomplete;
    Bytes got;
    switch (c.strings.size()) {
      case 0:
        got = f.key({}, &incomplete);
        break;
      case 1:
        got = f.key({c.strings[0]}, &incomplete);
        break;
      case 2:
        got = f.key({c.strings[0], c.strings[1]}, &incomplete);
        break;
      default:
        got = f.key({c.strings[0], c.strings[1], c.strings[2]}, &incomplete);
        break;
    }
    EXPECT_EQ(got, c.key) << c.strings.size();
    EXPECT_EQ(incomplete, c.incomplete) << c.strings.size();
  }
}

// The strings of a search and the record data that holds them build the
// same key, so a search finds the record.
TEST(KeysBuild, StringsAndDataAgree) {
  KeyFile f(1, {2, 3, 0, 3, 3, -1});
  bool incomplete = true;
  EXPECT_EQ(f.key({"AB", "XYZ"}, &incomplete), f.key(Bytes("AB\0XYZ", 6)));
  EXPECT_FALSE(incomplete);
  ASSERT_EQ(rf_add(f.handle(), "AB\0XYZ", 6), 1) << rf_errno;
  char buf[16];
  EXPECT_EQ(rf_find(f.handle(), buf, {"AB", "XYZ"}), 6) << rf_errno;
  EXPECT_EQ(rf_find(f.handle(), buf, {"ab", "xyz"}), 6) << rf_errno;
  EXPECT_EQ(rf_find(f.handle(), buf, {"AB", nullptr}), 0);
  EXPECT_EQ(rf_errno, RF_BAD_ARGUMENT);
}

TEST(KeysBuild, KeywordRecordKeyIsItsSixBytes) {
  KeyFile f(1, {2, 6, 0, -1});
  EXPECT_EQ(f.key(Bytes("ABC\0\0\0", 6)), Bytes("ABC\0\0\0", 6));
  EXPECT_EQ(f.key(Bytes("ABC\0EF", 6)), Bytes("ABC\0\0\0", 6));
  EXPECT_EQ(f.key("DL1ABC"), "DL1ABC");
  bool incomplete = true;
  EXPECT_EQ(f.key({"dl1abc"}, &incomplete), "dl1abc");
  EXPECT_EQ(f.compare(f.key({"dl1abc"}, &incomplete), f.key("DL1ABC")), 0);
}

// --- The current index and derived lengths ---------------------------------

TEST(KeysIndex, DefinitionsReadBackGiveAlphabetLengthAndParts) {
  // Index 0: alphanumeric, parts (6, 0), (4, 10). Index 1: printable, (2, 20).
  KeyFile f(2, {2, 6, 0, 4, 10, -1, 3, 2, 20, -1});
  const rf::IndexDefinition& first = f.definitions()[0];
  EXPECT_EQ(first.alphabet, 2);
  EXPECT_EQ(first.key_length, 10);
  ASSERT_EQ(first.parts.size(), 2u);
  EXPECT_EQ(first.parts[0].length, 6);
  EXPECT_EQ(first.parts[0].offset, 0);
  EXPECT_EQ(first.parts[1].length, 4);
  EXPECT_EQ(first.parts[1].offset, 10);
  EXPECT_EQ(first.root_position, 6 + 2 * (3 * 2 + 2 * 3));
  const rf::IndexDefinition& second = f.definitions()[1];
  EXPECT_EQ(second.alphabet, 3);
  EXPECT_EQ(second.key_length, 2);
  ASSERT_EQ(second.parts.size(), 1u);
  EXPECT_EQ(second.parts[0].length, 2);
  EXPECT_EQ(second.parts[0].offset, 20);
  EXPECT_EQ(second.root_position, first.root_position + 163);
  f.select(1);
  Bytes data(22, '.');
  data.replace(20, 2, "zz");
  EXPECT_EQ(f.key(data), "zz");
}

TEST(KeysIndex, OpenSelectsTheAskedIndex) {
  KeyFile f(2, {2, 6, 0, 4, 10, -1, 3, 2, 20, -1}, 1);
  // Key operations work on index 1: printable, case kept, the part at 20.
  Bytes data(22, '.');
  data.replace(20, 2, "zz");
  ASSERT_EQ(rf_add(f.handle(), data.data(), static_cast<int>(data.size())), 1) << rf_errno;
  std::vector<char> buf(64);
  EXPECT_EQ(rf_find(f.handle(), buf, {"zz"}), 22) << rf_errno;
  EXPECT_EQ(rf_find(f.handle(), buf, {"ZZ"}), 0);
  EXPECT_EQ(rf_errno, RF_NOT_FOUND);
}

TEST(KeysIndex, MinLengthsOverAllParts) {
  const struct {
    const char* what;
    int index_count;
    std::vector<int16_t> indexes;
    int min_record, min_fill;
  } cases[] = {
      {"keyword file", 1, {2, 6, 0, -1}, 6, 1},
      {"two parts", 1, {2, 6, 0, 4, 10, -1}, 14, 11},
      {"parts out of order", 1, {2, 4, 10, 6, 0, -1}, 14, 11},
      {"two indexes", 2, {2, 6, 0, -1, 3, 2, 20, -1}, 22, 21},
      {"later index shorter", 2, {2, 2, 20, -1, 3, 6, 0, -1}, 22, 21},
      {"long part early", 1, {1, 30, 0, 1, 5, -1}, 30, 6},
  };
  for (const auto& c : cases) {
    talm::TempDir dir;
    ASSERT_EQ(rf_create("LEN", 1, c.index_count, c.indexes), 1) << c.what;
    for (int index = 0; index < c.index_count; ++index) {
      const int h = rf_open("LEN", 1, index);
      ASSERT_GT(h, 0) << c.what;
      const rf::FillLengths lengths =
          rf::compute_min_lengths(definitions_of(rf::test::file_bytes("LEN.fil")));
      EXPECT_EQ(lengths.min_record_length, c.min_record) << c.what;
      EXPECT_EQ(lengths.min_fill_length, c.min_fill) << c.what;
      EXPECT_EQ(rf_close(h), 1);
    }
  }
}

}  // namespace
