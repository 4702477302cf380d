// KeywordAutomaton: one multi-pattern automaton (Aho-Corasick) over every
// keyword of a scan run, so that a subject or a message text is searched
// for all users' keywords in one pass over its bytes. Keywords are bytes of
// any length and value. The text fed in is upper-cased (a to z only) on the
// way, as the subject and text tests require, so a keyword that holds a
// lower-case letter is never found. KeywordHits collects the keywords found
// in one bulletin.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talm {

// Whether keyword can be found in upper-cased text: it is not empty and
// holds no lower-case letter.
bool findable_in_text(std::string_view keyword);

// The set of keyword ids found so far in one bulletin. clear() is O(1).
class KeywordHits {
 public:
  explicit KeywordHits(size_t keyword_count = 0) : seen_(keyword_count, 0) {}

  void clear();
  // Adds id; false when it was there already.
  bool add(uint32_t id);
  bool has(uint32_t id) const { return seen_[id] == round_; }
  // The ids in the order they were first found.
  const std::vector<uint32_t>& found() const { return found_; }

 private:
  std::vector<uint32_t> seen_;  // round in which each id was last found
  uint32_t round_ = 1;
  std::vector<uint32_t> found_;
};

class KeywordAutomaton {
 public:
  // The automaton's position between two bytes; start() at every new text.
  using State = uint32_t;
  static constexpr State start() { return 0; }

  // Builds the automaton for keywords (each at least one byte; keyword i
  // gets id i; duplicates are allowed and are found together). A table of
  // every state's next state for every byte that keywords use is built
  // when it holds at most max_table_cells entries, which makes each byte
  // one look-up; larger keyword sets step through the keyword trie and its
  // fall-back links instead.
  explicit KeywordAutomaton(std::span<const std::string_view> keywords,
                            size_t max_table_cells = kDefaultTableCells);
  explicit KeywordAutomaton(std::span<const std::string> keywords,
                            size_t max_table_cells = kDefaultTableCells);

  static constexpr size_t kDefaultTableCells = size_t{6} << 20;

  size_t keyword_count() const { return keyword_count_; }
  bool uses_table() const { return table_cells_ != 0; }
  // Bytes of memory held.
  size_t memory_bytes() const;

  // Feeds bytes, upper-cased, from state and returns the state after them.
  // Every keyword that ends inside them is added to hits.
  State feed(State state, std::string_view bytes, KeywordHits& hits) const;

  // The same for text lines: a CR is passed over as if it were not there,
  // and an LF ends a line, so that no keyword is found across it. Long
  // texts are walked in parts at once, which is faster and finds the same.
  State feed_lines(State state, std::string_view bytes, KeywordHits& hits) const;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kOutputBit = 0x80000000u;

  uint32_t goto_child(uint32_t node, uint8_t byte) const;
  // Adds the keywords of node and of its suffixes that are keywords.
  void report(uint32_t node, KeywordHits& hits) const;
  State feed_table(State state, std::string_view bytes, const uint8_t* classes,
                   KeywordHits& hits) const;
  // Text lines in four parts at once (their steps do not wait on each
  // other), each from its state in states, where each one ends.
  void feed_table_parts(std::array<State, 4>& states, const std::array<std::string_view, 4>& parts,
                        KeywordHits& hits) const;
  State feed_trie(State state, std::string_view bytes, bool lines, KeywordHits& hits) const;

  size_t keyword_count_ = 0;
  // The keyword trie: node 0 is the root; the children of node n are
  // child_byte_/child_node_ from child_begin_[n] to child_begin_[n + 1],
  // sorted by byte.
  std::vector<uint32_t> child_begin_;
  std::vector<uint8_t> child_byte_;
  std::vector<uint32_t> child_node_;
  std::vector<uint32_t> fail_;   // the longest proper suffix that is a trie node
  std::vector<uint32_t> dict_;   // the longest proper suffix that ends a keyword
  std::vector<uint32_t> ends_;   // first keyword id ending at the node, or kNone
  std::vector<uint32_t> same_;   // next keyword id with the same bytes, or kNone
  std::vector<uint8_t> output_;  // 1 when the node or a suffix ends a keyword
  // The table form: class_of_ maps each byte, upper-cased, to its column
  // (0 for bytes that no keyword holds); line_class_of_ does the same for
  // text lines, where CR has a column that keeps the state and LF one that
  // goes back to the start. A state is its row's offset. A cell that
  // enters a node where keywords end holds the node with kOutputBit set,
  // and the walk goes on from the row resume_ gives the node: its own, or,
  // for a node without children, which has no row, the row where its
  // fall-back goes on.
  uint8_t class_of_[256] = {};
  uint8_t line_class_of_[256] = {};
  uint32_t columns_ = 1;
  std::unique_ptr<uint32_t[]> table_;
  size_t table_cells_ = 0;
  std::vector<uint32_t> resume_;  // the row offset each node goes on from
};

}  // namespace talm
