// MessageTexts: reading a message file's searchable lines once per run.
#include "scanner/message_texts.h"

#include "platform/text.h"
#include "scanner/keyword_match.h"

namespace talm {

const std::vector<std::string>& MessageTexts::lines(const std::string& mail_prefix,
                                                    uint32_t number) {
  auto kept = kept_.find(number);
  if (kept != kept_.end()) return kept->second;

  std::vector<std::string> text;
  size_t bytes = sizeof(text);
  TextReader reader = TextReader::open(message_file_path(mail_prefix, number));
  std::string line;
  while (reader.read_line(line)) {
    // Forwarding headers are not part of the bulletin's text.
    if (line.size() >= 2 && line[0] == 'R' && line[1] == ':') continue;
    upper_case(line);
    bytes += line.size() + sizeof(line);
    text.push_back(std::move(line));
    line.clear();
  }
  if (used_ + bytes <= budget_) {
    used_ += bytes;
    return kept_.emplace(number, std::move(text)).first->second;
  }
  scratch_ = std::move(text);
  return scratch_;
}

}  // namespace talm
