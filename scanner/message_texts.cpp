// MessageTexts: reading a message file's searchable lines once per run, in
// bounded pieces.
#include "scanner/message_texts.h"

#include "platform/text.h"
#include "scanner/keyword_match.h"

namespace talm {

namespace {

// The longest piece of a line held in memory at once.
constexpr size_t kPiece = 64 * 1024;

bool is_forwarding_header(const std::string& first_piece) {
  return first_piece.size() >= 2 && first_piece[0] == 'R' && first_piece[1] == ':';
}

bool search_lines(const std::vector<std::string>& lines, std::span<const std::string> keywords) {
  for (const std::string& line : lines) {
    for (const std::string& k : keywords) {
      if (line.find(k) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

bool MessageTexts::match(const std::string& mail_prefix, uint32_t number,
                         std::span<const std::string> keywords) {
  auto kept = kept_.find(number);
  if (kept != kept_.end()) return search_lines(kept->second, keywords);

  // The file is searched as it is read. Its lines are kept as long as they
  // fit the budget; a file that outgrows it is read only as far as the
  // first match.
  std::vector<std::string> text;
  size_t bytes = sizeof(text);
  bool keeping = used_ + bytes <= budget_;
  bool found = false;
  PieceSearch search(keywords);
  TextReader reader = TextReader::open(message_file_path(mail_prefix, number));
  std::string piece;
  std::string line;
  bool ends_line = true;
  bool at_line_start = true;
  bool header = false;
  while (reader.read_piece(piece, kPiece, &ends_line)) {
    // A piece that begins a line is never shorter than 2 bytes unless it is
    // the whole line, so the first piece shows the forwarding header mark.
    if (at_line_start) header = is_forwarding_header(piece);
    at_line_start = ends_line;
    if (!header) {
      upper_case(piece);
      if (!found && search.feed(piece, ends_line)) found = true;
      if (keeping) line += piece;
    }
    if (ends_line) {
      if (keeping && !header) {
        bytes += line.size() + sizeof(line);
        text.push_back(std::move(line));
      }
      line.clear();
    }
    if (keeping && used_ + bytes + line.size() > budget_) {
      keeping = false;
      text = {};
      line = {};
    }
    if (found && !keeping) break;
  }
  if (keeping) {
    used_ += bytes;
    kept_.emplace(number, std::move(text));
  }
  return found;
}

}  // namespace talm
