// Writing the keyword file's contents as text lines and as JSON lines.
#include "admin/dump_format.h"

#include <cstdio>

#include "kwfile/schema.h"

namespace talm::admin {

namespace {

std::string hex_escape(unsigned char c, const char* form) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, form, c);
  return buffer;
}

std::string text_word(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // A space is escaped as well, because it separates the words: "A B" becomes A\x20B. Escaping
    // the backslash keeps a stored one from reading as an escape.
    if (c > ' ' && c < 0x7F && c != '\\') {
      out.push_back(ch);
    } else {
      out += hex_escape(c, "\\x%02X");
    }
  }
  return out;
}

std::string json_string(const std::string& bytes) {
  std::string out = "\"";
  for (char ch : bytes) {
    // Without the cast, a byte above 0x7F could be negative where char is signed.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c >= ' ' && c < 0x7F) {
      out.push_back(ch);
    } else {
      out += hex_escape(c, "\\u%04X");
    }
  }
  return out + "\"";
}

std::string marker_text(const KeywordContents& contents) {
  const std::optional<uint32_t> value = marker_value(contents);
  // Empty means no marker; a marker of 0 gives "0".
  return value ? std::to_string(*value) : std::string();
}

}  // namespace

std::string dump_text(const KeywordContents& contents) {
  const std::string marker = marker_text(contents);
  std::string out = "marker " + (marker.empty() ? std::string("none") : marker) + "\n";
  for (const StoredRecord& record : contents.records) {
    if (is_marker(record)) continue;
    out += "user " + text_word(callsign_of(record.data));
    for (const std::string& item : record.items) out += " " + text_word(item);
    out += "\n";
  }
  return out;
}

std::string dump_json(const KeywordContents& contents) {
  const std::string marker = marker_text(contents);
  std::string out = "{\"marker\":" + (marker.empty() ? std::string("null") : marker) + "}\n";
  for (const StoredRecord& record : contents.records) {
    // Already written as the first line.
    if (is_marker(record)) continue;
    out += "{\"user\":" + json_string(callsign_of(record.data)) + ",\"keywords\":[";
    for (size_t i = 0; i < record.items.size(); ++i) {
      if (i > 0) out += ",";
      out += json_string(record.items[i]);
    }
    out += "]}\n";
  }
  return out;
}

}  // namespace talm::admin
