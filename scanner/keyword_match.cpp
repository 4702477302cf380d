// The addressee, subject and message-text tests, and message file paths.
#include "scanner/keyword_match.h"

#include <algorithm>

#include "kwfile/ascii.h"
#include "scanner/message_texts.h"

namespace talm {

// Compares addressees byte for byte, but looks for the other keywords anywhere in the text. Only
// match_text folds its text here, and keywords are used as given, so one with a lower-case letter
// cannot match there. PieceSearch folds nothing and expects text in the keywords' case. Message
// files are searched through MessageTexts.
void upper_case(std::string& text) {
  for (char& c : text) c = upper_ascii(c);
}

bool match_to(std::string_view to, std::span<const std::string> keywords) {
  for (const std::string& k : keywords) {
    if (k == to) return true;
  }
  return false;
}

bool match_text(std::string& text, std::span<const std::string> keywords) {
  upper_case(text);
  for (const std::string& k : keywords) {
    if (text.find(k) != std::string::npos) return true;
  }
  return false;
}

PieceSearch::PieceSearch(std::span<const std::string> keywords) : keywords_(keywords) {
  for (const std::string& k : keywords) overlap_ = std::max(overlap_, k.size());
  if (overlap_ > 0) --overlap_;
}

// The result covers the current window only; a hit in an earlier piece is not remembered.
bool PieceSearch::feed(std::string_view piece, bool ends_line) {
  window_.append(piece);
  bool found = false;
  for (const std::string& k : keywords_) {
    if (window_.find(k) != std::string::npos) {
      found = true;
      break;
    }
  }
  if (ends_line) {
    window_.clear();
  } else if (window_.size() > overlap_) {
    // Trimmed only after the search. With the keyword HELLO four bytes stay: "XXHEL" leaves
    // "XHEL", and the next piece "LO" completes the word.
    window_.erase(0, window_.size() - overlap_);
  }
  return found;
}

std::string message_file_path(const std::string& mail_prefix, uint32_t number) {
  std::string digits = std::to_string(number);
  // The test keeps the unsigned subtraction from wrapping: 1234567 stays at seven digits and goes
  // to MAIL7.
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  std::string path = mail_prefix;
  path += "MAIL";
  path += static_cast<char>('0' + number % 10);
  path += "\\M_";
  path += digits;
  path += ".MES";
  return path;
}

bool match_message_file(uint32_t number, const std::string& mail_prefix,
                        std::span<const std::string> keywords, MessageTexts& texts) {
  return texts.match(mail_prefix, number, keywords);
}

bool match_message_file(uint32_t number, const std::string& mail_prefix,
                        std::span<const std::string> keywords) {
  // Lives for this call only, so no text is carried over to the next one.
  MessageTexts once(0);
  return match_message_file(number, mail_prefix, keywords, once);
}

}  // namespace talm
