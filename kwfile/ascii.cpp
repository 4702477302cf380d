// Upper-casing, left padding and white space for the keyword file's texts.
#include "kwfile/ascii.h"

namespace talm {

std::string upper_ascii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper_ascii(c);
  return result;
}

std::string pad_left(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace talm
