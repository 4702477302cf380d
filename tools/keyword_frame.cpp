// The keyword tools' shared frame: usage tests, the keyword file, the
// caller's callsign and user record, word splitting and keyword matching.
#include "tools/keyword_frame.h"

#include <algorithm>
#include <cstring>

#include "recfile/recfile.h"

namespace talm {

const char* argument_at(int argc, char** argv, int i) {
  if (argv == nullptr || i < 0 || i >= argc) return nullptr;
  return argv[i];
}

bool word_tool_usage_fails(int argc, char** argv) {
  const char* first = argument_at(argc, argv, FIRST_WORD_ARGUMENT);
  if (first == nullptr) return true;
  return std::strlen(first) < 2 || first[0] == '?';
}

bool list_tool_usage_fails(int argc, char** argv) {
  const char* first = argument_at(argc, argv, FIRST_WORD_ARGUMENT);
  return first != nullptr && first[0] == '?';
}

int open_keyword_file() {
  int handle = rf_open(KEYWORD_FILE_NAME, 1, 0);
  if (handle > 0) return handle;
  // Only a file that is not there is created; one that exists but cannot be
  // opened (damaged, foreign, locked out) is left as it is.
  if (rf_errno != RF_OPEN_FAILED) return 0;
  // Whether the create worked is decided by the open that follows it.
  rf_create(KEYWORD_FILE_NAME, 1, 1, std::span<const int16_t>(KEYWORD_INDEX_DEFINITION));
  handle = rf_open(KEYWORD_FILE_NAME, 1, 0);
  return handle > 0 ? handle : 0;
}

Caller caller_callsign(const char* argument) {
  Caller caller;
  if (argument != nullptr) {
    std::string_view text(argument);
    auto is_break = [](char c) { return c == ' ' || c == '-'; };
    size_t begin = 0;
    while (begin < text.size() && is_break(text[begin])) ++begin;
    size_t end = begin;
    while (end < text.size() && !is_break(text[end])) ++end;
    caller.callsign =
        std::string(text.substr(begin, std::min<size_t>(end - begin, USER_KEY_LENGTH)));
  }
  caller.user_key = caller.callsign;
  caller.user_key.resize(USER_KEY_LENGTH, '\0');
  return caller;
}

bool ensure_user_record(KeywordRun& run) {
  if (rf_find(run.handle, std::span<char>(run.record_buffer), {run.caller.callsign.c_str()}) > 0) {
    return true;
  }
  return rf_add(run.handle, run.caller.user_key.data(), USER_KEY_LENGTH) > 0;
}

void split_words(std::string_view argument,
                 const std::function<void(const std::string&)>& word_operation) {
  auto is_separator = [](char c) { return c == ' ' || c == ',' || c == '\n'; };
  std::string word;
  for (size_t i = 0; i <= argument.size(); ++i) {
    if (i == argument.size() || is_separator(argument[i])) {
      if (!word.empty()) word_operation(word);
      word.clear();
      continue;
    }
    char c = argument[i];
    // Only a to z change; every other byte is kept as it is.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    word.push_back(c);
  }
}

bool keyword_matches(std::span<const char> item, std::string_view word) {
  return word.size() >= item.size() && std::equal(item.begin(), item.end(), word.begin());
}

KeywordWalk find_matching_keyword(KeywordRun& run, std::string_view word) {
  for (;;) {
    int n = rf_next_item(run.handle, std::span<char>(run.item_buffer));
    if (n <= 0) return rf_errno == RF_OK ? KeywordWalk::kEnd : KeywordWalk::kUnreadable;
    std::span<const char> item(run.item_buffer.data(), static_cast<size_t>(n));
    if (keyword_matches(item, word)) return KeywordWalk::kMatch;
  }
}

bool begin_keyword_run(KeywordRun& run, const char* callsign_argument) {
  run.handle = open_keyword_file();
  if (run.handle == 0) return false;
  run.caller = caller_callsign(callsign_argument);
  run.record_buffer.assign(RF_MAX_DATA, '\0');
  run.item_buffer.assign(RF_MAX_DATA, '\0');
  run.failed = false;
  return true;
}

void end_keyword_run(KeywordRun& run) {
  // A failed close changes nothing for the caller.
  rf_close(run.handle);
  run.handle = 0;
}

int run_word_tool(int argc, char** argv, std::ostream& out, const char* usage_text,
                  const std::function<void(KeywordRun&, const std::string&)>& word_operation) {
  if (word_tool_usage_fails(argc, argv)) {
    out << usage_text;
    return 0;
  }
  KeywordRun run;
  if (!begin_keyword_run(run, argument_at(argc, argv, 1))) {
    out << OPEN_ERROR_TEXT;
    return 0;
  }
  for (int i = FIRST_WORD_ARGUMENT; i < argc; ++i) {
    split_words(argv[i], [&](const std::string& word) { word_operation(run, word); });
  }
  end_keyword_run(run);
  return 0;
}

}  // namespace talm
