// Reading INIT.SRV into HostConfig: comment lines, the counting of lines and
// the first token or word of counted lines 1, 5, 6 and 14.
#include "scanner/host_config.h"

#include <string_view>

#include "kwfile/ascii.h"
#include "platform/text.h"

namespace talm {

namespace {

bool is_call_separator(char c) { return c == ' ' || c == '.' || c == '-'; }

// The first run of characters that are not separators. The line end is not
// part of the line, so a callsign alone on its line comes out bare.
std::string first_token(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && is_call_separator(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !is_call_separator(line[end])) ++end;
  return std::string(line.substr(start, end - start));
}

// The first run of characters that are not white space, or "" when none.
std::string first_word(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && is_white_space(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !is_white_space(line[end])) ++end;
  return std::string(line.substr(start, end - start));
}

}  // namespace

namespace {

// Where the value of a counted line ends in the text kept of it: the first
// token of line 1, the first word of the others. Whether it has ended, that
// is whether a separator follows it.
// Leading separators, which the value skips, are dropped from kept.
bool value_complete(int counted, std::string& kept) {
  auto separates = counted == 1 ? is_call_separator : is_white_space;
  size_t start = 0;
  while (start < kept.size() && separates(kept[start])) ++start;
  kept.erase(0, start);
  for (char c : kept) {
    if (separates(c)) return true;
  }
  return false;
}

bool fail(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

bool holds_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

}  // namespace

bool read_host_config(HostConfig& config, const std::string& path, std::string* problem) {
  config = HostConfig{};
  OpenFailure why = OpenFailure::kNone;
  TextReader reader = TextReader::open(path, &why);
  if (!reader.ok()) {
    return fail(problem,
                why == OpenFailure::kNotRegular ? "is not a regular file" : "cannot be opened");
  }

  constexpr size_t kPiece = 4096;
  int counted = 0;
  bool at_line_start = true;
  bool comment = false;
  bool wanted = false;  // the line gives a value, whose text is kept
  std::string kept;
  std::string piece;
  bool ends_line = true;
  while (reader.read_piece(piece, kPiece, &ends_line)) {
    if (at_line_start) {
      comment = !piece.empty() && piece[0] == '#';
      if (!comment) ++counted;
      wanted = !comment && (counted == 1 || counted == 5 || counted == 6 || counted == 14);
      kept.clear();
    }
    at_line_start = ends_line;
    if (!wanted) continue;
    kept += piece;
    if (!ends_line && !value_complete(counted, kept)) {
      if (kept.size() > kMaxHostValue) {
        return fail(problem, "line " + std::to_string(counted) + " holds a value longer than " +
                                 std::to_string(kMaxHostValue) + " bytes");
      }
      continue;
    }
    wanted = false;
    switch (counted) {
      case 1:
        config.bbs_call = first_token(kept);
        break;
      case 5:
        config.dirmes_path = first_word(kept) + "DIRMES.SYS";
        break;
      case 6:
        config.mail_prefix = first_word(kept);
        break;
      default:
        config.mail_import_path = first_word(kept);
        break;
    }
    if (counted == 14) break;
  }
  if (reader.error()) return fail(problem, "cannot be read");
  for (const std::string* p :
       {&config.dirmes_path, &config.mail_prefix, &config.mail_import_path}) {
    if (holds_nul(*p)) return fail(problem, "a path holds a NUL byte");
  }
  return true;
}

}  // namespace talm
