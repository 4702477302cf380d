// Reading INIT.SRV into HostConfig: comment lines, the counting of lines and
// the first token or word of counted lines 1, 5, 6 and 14.
#include "scanner/host_config.h"

#include <string_view>

#include "platform/text.h"

namespace talm {

namespace {

bool is_call_separator(char c) { return c == ' ' || c == '.' || c == '-'; }

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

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
  while (start < line.size() && is_white(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !is_white(line[end])) ++end;
  return std::string(line.substr(start, end - start));
}

}  // namespace

bool read_host_config(HostConfig& config, const std::string& path) {
  config = HostConfig{};
  TextReader reader = TextReader::open(path);
  if (!reader.ok()) return false;

  int counted = 0;
  std::string line;
  while (reader.read_line(line)) {
    if (!line.empty() && line[0] == '#') continue;
    ++counted;
    switch (counted) {
      case 1:
        config.bbs_call = first_token(line);
        break;
      case 5:
        config.dirmes_path = first_word(line) + "DIRMES.SYS";
        break;
      case 6:
        config.mail_prefix = first_word(line);
        break;
      case 14:
        config.mail_import_path = first_word(line);
        return true;
      default:
        break;
    }
  }
  return true;
}

}  // namespace talm
