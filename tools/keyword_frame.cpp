// The keyword tools' shared frame: usage tests, the caller's callsign and
// user record, word splitting and keyword matching, and the run of a tool.
#include "tools/keyword_frame.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kwfile/ascii.h"
#include "kwfile/schema.h"
#include "kwfile/users.h"
#include "recfile/recfile.h"

namespace talm {

const char* argument_at(int argc, char** argv, int i) {
  if (argv == nullptr || i < 0 || i >= argc) return nullptr;
  return argv[i];
}

bool word_tool_usage_fails(int argc, char** argv) {
  const char* first = argument_at(argc, argv, kFirstWordArgument);
  if (first == nullptr) return true;
  return std::strlen(first) < 2 || first[0] == '?';
}

bool list_tool_usage_fails(int argc, char** argv) {
  const char* first = argument_at(argc, argv, kFirstWordArgument);
  return first != nullptr && first[0] == '?';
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
        std::string(text.substr(begin, std::min<size_t>(end - begin, kUserKeyLength)));
  }
  caller.user_key = user_key(caller.callsign);
  return caller;
}

bool ensure_user_record(KeywordRun& run) {
  bool added = false;
  if (find_or_add_user(run.file.handle, run.caller.user_key, &added) != KwResult::kOk) {
    return false;
  }
  if (added) run.changed = true;
  return true;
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
    // Only a to z change; every other byte is kept as it is.
    word.push_back(upper_ascii(argument[i]));
  }
}

bool keyword_matches(std::span<const char> item, std::string_view word) {
  return word.size() >= item.size() && std::equal(item.begin(), item.end(), word.begin());
}

KeywordWalk find_matching_keyword(KeywordRun& run, std::string_view word) {
  for (;;) {
    std::string_view item;
    switch (next_keyword(run.file.handle, run.item_buffer, item)) {
      case KwResult::kOk:
        if (keyword_matches(item, word)) return KeywordWalk::kMatch;
        break;
      case KwResult::kEnd:
        return KeywordWalk::kEnd;
      case KwResult::kNoMemory:
        return KeywordWalk::kNoMemory;
      default:
        return KeywordWalk::kUnreadable;
    }
  }
}

void make_item_buffer(KeywordRun& run) {
  run.item_bytes = std::make_unique_for_overwrite<char[]>(RF_MAX_DATA);
  run.item_buffer = std::span<char>(run.item_bytes.get(), RF_MAX_DATA);
}

void fail_change(KeywordRun& run) {
  run.failed = true;
  run.output += kUpdateErrorText;
}

namespace {

// The run from the marker test to the close. Returns the fixed text that
// the run prints, or nullptr when it prints its output.
const char* run_keyword_file(KeywordRun& run, const char* callsign_argument, const char* usage_text,
                             const std::function<void(KeywordRun&)>& work) {
  run.caller = caller_callsign(callsign_argument);
  // No callsign is all digits: a caller whose key is the marker's gets the
  // usage text, and the keyword file is neither opened nor created.
  if (is_marker_key(run.caller.user_key)) return usage_text;
  if (open_keyword_file(run.file, KeywordOpen::kCreate, kToolLockWait) != KwResult::kOk) {
    return kOpenErrorText;
  }
  make_item_buffer(run);
  work(run);
  // The close flushes what the run wrote. When that fails, no confirmation
  // may be seen: the changes may not survive a power loss.
  if (close_keyword_file(run.file) != KwResult::kOk && run.changed) return kUpdateErrorText;
  return nullptr;
}

}  // namespace

int run_tool(int argc, char** argv, std::string& out, bool usage_fails, const char* usage_text,
             const std::function<void(KeywordRun&)>& work) {
  // Room for the longest fixed text is taken first, so that the error line
  // can still be printed when memory runs out later in the run.
  const size_t fixed_room = std::max(
      {std::strlen(usage_text), std::strlen(kOpenErrorText), std::strlen(kUpdateErrorText)});
  try {
    out.reserve(out.size() + fixed_room);
  } catch (const std::bad_alloc&) {
    return 0;  // nothing at all can be printed
  }
  if (usage_fails) {
    out += usage_text;
    return 0;
  }
  KeywordRun run;
  const char* text = nullptr;
  try {
    text = run_keyword_file(run, argument_at(argc, argv, 1), usage_text, work);
    // The run's text is handed over whole, without a copy, when out holds
    // nothing yet, as it does in the programs.
    if (text == nullptr) {
      if (out.empty()) {
        out.swap(run.output);
      } else {
        out += run.output;
      }
    }
  } catch (const std::bad_alloc&) {
    // Nothing the run collected is printed: its changes may be incomplete.
    text = run.file.handle > 0 ? kUpdateErrorText : kOpenErrorText;
    close_keyword_file(run.file);
  }
  if (text != nullptr) out += text;
  return 0;
}

int run_word_tool(int argc, char** argv, std::string& out, const char* usage_text,
                  const std::function<void(KeywordRun&, const std::string&)>& word_operation) {
  // The work captures a single pointer, which a std::function holds without
  // taking memory: running out of memory is answered inside run_tool.
  struct Words {
    int argc;
    char** argv;
    const std::function<void(KeywordRun&, const std::string&)>* operation;
  } words{argc, argv, &word_operation};
  return run_tool(argc, argv, out, word_tool_usage_fails(argc, argv), usage_text,
                  [w = &words](KeywordRun& run) {
                    for (int i = kFirstWordArgument; i < w->argc; ++i) {
                      split_words(w->argv[i],
                                  [&](const std::string& word) { (*w->operation)(run, word); });
                    }
                  });
}

}  // namespace talm
