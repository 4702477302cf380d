// The three keyword tests that decide whether a bulletin interests a user
// (the addressee, the subject, the message text), and the path of a
// bulletin's message file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace talm {

// Changes 'a' to 'z' into 'A' to 'Z'; every other byte stays.
void upper_case(std::string& text);

// True when a keyword equals to exactly: same bytes, same length, same case.
bool match_to(std::string_view to, std::span<const std::string> keywords);

// Upper-cases text in place, then true when a keyword occurs anywhere in it.
bool match_text(std::string& text, std::span<const std::string> keywords);

// Searches one line that comes in pieces for keywords, finding exactly what
// a search of the whole line would: the last bytes of a piece, as many as the
// longest keyword has less one, stay for the search of the next piece.
class PieceSearch {
 public:
  explicit PieceSearch(std::span<const std::string> keywords);
  // Searches the next piece of the current line; ends_line says that the
  // piece is the line's last, so the next piece begins a new line. Returns
  // true when a keyword occurs in the line so far.
  bool feed(std::string_view piece, bool ends_line);

 private:
  std::span<const std::string> keywords_;
  size_t overlap_ = 0;
  std::string window_;
};

// The message file of bulletin number: mail_prefix, "MAIL", the last digit
// of the number, a backslash, "M_", the number with at least 6 digits
// (zero-padded) and ".MES". So message 42 is MAIL2\M_000042.MES.
std::string message_file_path(const std::string& mail_prefix, uint32_t number);

// True when a line of the bulletin's message file holds a keyword, in any
// letter case. Lines that begin with "R:" (the forwarding headers) are not
// searched. A missing or unreadable file counts as no match; a read error
// ends the search with what was found before it.
bool match_message_file(uint32_t number, const std::string& mail_prefix,
                        std::span<const std::string> keywords);

class MessageTexts;
// The same test, with the file's text taken from (and kept in) texts.
bool match_message_file(uint32_t number, const std::string& mail_prefix,
                        std::span<const std::string> keywords, MessageTexts& texts);

}  // namespace talm
