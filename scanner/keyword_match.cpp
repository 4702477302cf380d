// The addressee, subject and message-text tests, and message file paths.
#include "scanner/keyword_match.h"

#include "scanner/message_texts.h"

namespace talm {

void upper_case(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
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

std::string message_file_path(const std::string& mail_prefix, uint32_t number) {
  std::string digits = std::to_string(number);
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
  for (const std::string& line : texts.lines(mail_prefix, number)) {
    for (const std::string& k : keywords) {
      if (line.find(k) != std::string::npos) return true;
    }
  }
  return false;
}

bool match_message_file(uint32_t number, const std::string& mail_prefix,
                        std::span<const std::string> keywords) {
  MessageTexts once(0);
  return match_message_file(number, mail_prefix, keywords, once);
}

}  // namespace talm
