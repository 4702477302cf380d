// MessageSearch: the text test of the shared scan. It streams one message
// file through the keyword automaton in fixed-size pieces, so a file of any
// size and any line length is searched in bounded memory, and it holds the
// text rules in one place: CR is dropped, Ctrl-Z ends the text, LF ends a
// line, a line that begins "R:" (a forwarding header) is skipped, and every
// other line is searched on its own and whole, the last one too when it has
// no LF, NUL bytes included. A match never spans two lines.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "scanner/keyword_automaton.h"

namespace talm {

class MessageSearch {
 public:
  explicit MessageSearch(const KeywordAutomaton& automaton) : automaton_(automaton) {}

  // Adds to hits every keyword on a searched line of the message file at
  // path. Returns false when the file cannot be opened, which is no match;
  // a read error ends the text after the bytes read before it.
  bool search_file(const std::string& path, KeywordHits& hits);

  // The same rules over text given in pieces: begin(), then feed() each
  // piece in order, then end(). feed() returns false once the text has
  // ended (at a Ctrl-Z), after which the rest is not looked at.
  void begin();
  bool feed(std::string_view piece, KeywordHits& hits);
  void end(KeywordHits& hits);

 private:
  enum class Phase {
    kLineStart,  // nothing of the line seen yet (CR bytes do not count)
    kAfterR,     // the line began with 'R', which is held back
    kInLine,     // searching the line
    kHeader,     // skipping a line that began "R:"
    kEnded,      // after a Ctrl-Z
  };

  // The length of the searched lines at the start of piece (which holds
  // no Ctrl-Z): up to the end of a line that a line beginning "R:" follows,
  // or a line whose start the piece does not show whole, or the end.
  static size_t searched_run(std::string_view piece);

  const KeywordAutomaton& automaton_;
  KeywordAutomaton::State state_ = KeywordAutomaton::start();
  Phase phase_ = Phase::kLineStart;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace talm
