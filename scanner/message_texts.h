// MessageTexts: the searchable text of bulletins' message files, kept for
// the rest of one scan run. Every user's walk tests the same new bulletins,
// so each message file is read once per run instead of once per user. What
// is kept is what the text test searches: every line except those that begin
// "R:", upper-cased. Files are read in pieces of bounded size, so a file
// with a huge line costs no more memory than the budget and one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace talm {

class MessageTexts {
 public:
  // Keeps texts until budget_bytes are used; later files are read afresh on
  // every call.
  explicit MessageTexts(size_t budget_bytes = 64u << 20) : budget_(budget_bytes) {}

  // Whether a keyword occurs in a searchable line of bulletin number's
  // message file under mail_prefix. A file that cannot be opened has no
  // lines; a read error ends the file's lines before it.
  bool match(const std::string& mail_prefix, uint32_t number,
             std::span<const std::string> keywords);

 private:
  size_t budget_;
  size_t used_ = 0;
  std::unordered_map<uint32_t, std::vector<std::string>> kept_;
};

}  // namespace talm
