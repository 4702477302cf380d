// The ASCII rules of the keyword file's texts, kept in one place: the
// upper-casing of a to z, left padding with blanks, and the white-space set
// that a number may be preceded by.
#pragma once

#include <string>
#include <string_view>

namespace talm {

// c with a to z made A to Z; every other byte is returned unchanged. Inline,
// as the scanner's text walk calls it for every byte.
inline char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// text with a to z made A to Z.
std::string upper_ascii(std::string_view text);

// text with blanks before it up to width characters; a longer text is kept
// whole.
std::string pad_left(std::string text, size_t width);

// Whether c is white space as C's isspace sees it in the "C" locale: blank,
// tab, line feed, carriage return, vertical tab or form feed.
inline bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace talm
