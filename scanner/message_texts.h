// MessageTexts: the searchable text of bulletins' message files, kept for
// the rest of one scan run. Every user's walk tests the same new bulletins,
// so each message file is read once per run instead of once per user. What
// is kept is what the text test searches: every line except those that begin
// "R:", upper-cased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace talm {

class MessageTexts {
 public:
  // Keeps texts until budget_bytes are used; later files are read afresh on
  // every call.
  explicit MessageTexts(size_t budget_bytes = 64u << 20) : budget_(budget_bytes) {}

  // The searchable lines of bulletin number's message file under
  // mail_prefix; none when the file cannot be opened. A read error keeps the
  // lines before it. The result stays valid until the next call.
  const std::vector<std::string>& lines(const std::string& mail_prefix, uint32_t number);

 private:
  size_t budget_;
  size_t used_ = 0;
  std::unordered_map<uint32_t, std::vector<std::string>> kept_;
  std::vector<std::string> scratch_;
};

}  // namespace talm
