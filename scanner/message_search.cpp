// Streaming a message file through the keyword automaton, line by line.
#include "scanner/message_search.h"

#include <cstring>

#include "platform/env.h"

namespace talm {

namespace {
constexpr size_t kPieceSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

// The length of text up to the first c, or the whole length.
size_t until(std::string_view text, char c) {
  const void* at = std::memchr(text.data(), c, text.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : text.size();
}
}  // namespace

void MessageSearch::begin() {
  state_ = KeywordAutomaton::start();
  phase_ = Phase::kLineStart;
}

size_t MessageSearch::searched_run(std::string_view piece) {
  // A line that begins "R:" is found by its R: each R that stands at the
  // start of a line (CR bytes passed over) is looked at.
  auto line_start_before = [piece](size_t at) {
    while (at > 0 && piece[at - 1] == '\r') --at;
    return at > 0 && piece[at - 1] == '\n' ? at : std::string_view::npos;
  };
  for (size_t r = 0; (r = piece.find('R', r)) != std::string_view::npos; ++r) {
    const size_t start = line_start_before(r);
    if (start == std::string_view::npos) continue;
    size_t next = r + 1;
    while (next < piece.size() && piece[next] == '\r') ++next;
    // A header, or a line whose start the piece does not show whole: the
    // line-start steps look at it.
    if (next == piece.size() || piece[next] == ':') return start;
  }
  // So is a last line of which the piece shows only CR bytes.
  const size_t last_lf = piece.rfind('\n');
  if (last_lf != std::string_view::npos && last_lf + 1 < piece.size() &&
      piece.find_first_not_of('\r', last_lf + 1) == std::string_view::npos) {
    return last_lf + 1;
  }
  return piece.size();
}

bool MessageSearch::feed(std::string_view piece, KeywordHits& hits) {
  if (phase_ == Phase::kEnded) return false;
  const size_t text_end = until(piece, kCtrlZ);
  const bool ends = text_end < piece.size();
  piece = piece.substr(0, text_end);
  while (!piece.empty()) {
    const char c = piece[0];
    switch (phase_) {
      case Phase::kLineStart:
        if (c == '\r' || c == '\n') {
          piece.remove_prefix(1);
        } else if (c == 'R') {
          phase_ = Phase::kAfterR;
          piece.remove_prefix(1);
        } else {
          phase_ = Phase::kInLine;
        }
        break;
      case Phase::kAfterR:
        if (c == '\r') {
          piece.remove_prefix(1);
        } else if (c == ':') {
          phase_ = Phase::kHeader;
          piece.remove_prefix(1);
        } else {
          state_ = automaton_.feed(state_, "R", hits);
          phase_ = Phase::kInLine;
        }
        break;
      case Phase::kInLine: {
        // The lines up to the next forwarding header are searched in one go.
        const size_t n = searched_run(piece);
        state_ = automaton_.feed_lines(state_, piece.substr(0, n), hits);
        if (piece[n - 1] == '\n') phase_ = Phase::kLineStart;
        piece.remove_prefix(n);
        break;
      }
      case Phase::kHeader: {
        size_t n = until(piece, '\n');
        if (n < piece.size()) {
          phase_ = Phase::kLineStart;
          ++n;
        }
        piece.remove_prefix(n);
        break;
      }
      case Phase::kEnded:
        return false;
    }
  }
  if (!ends) return true;
  end(hits);
  return false;
}

void MessageSearch::end(KeywordHits& hits) {
  // A line that is only "R" is text like any other.
  if (phase_ == Phase::kAfterR) automaton_.feed(state_, "R", hits);
  state_ = KeywordAutomaton::start();
  phase_ = Phase::kEnded;
}

bool MessageSearch::search_file(const std::string& path, KeywordHits& hits) {
  std::unique_ptr<File> file = env().open(path, Access::kRead, nullptr);
  if (!file) return false;
  if (!buffer_) buffer_.reset(new char[kPieceSize]);
  begin();
  long long pos = 0;
  for (;;) {
    long long n = file->read_at(pos, std::span<char>(buffer_.get(), kPieceSize));
    if (n <= 0) break;  // the end, or a read error that ends the text
    pos += n;
    if (!feed(std::string_view(buffer_.get(), static_cast<size_t>(n)), hits)) break;
    // A read shorter than asked has met the end of the file.
    if (static_cast<size_t>(n) < kPieceSize) break;
  }
  end(hits);
  file->close();
  return true;
}

}  // namespace talm
