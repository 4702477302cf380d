// The add tool: the usage text, and the adding of each word behind the
// caller's last keyword.
#include "tools/add_tool.h"

#include <algorithm>

#include "recfile/recfile.h"

namespace talm {
namespace {

constexpr const char* ADD_USAGE_TEXT =
    "\nUsage: @TALMPUT keyw1 keyw2...\n"
    "@TALMPUT adds the keywords 'keyw1', 'keyw2', etc, to\n"
    "your list of keywords for the TALMERON bulletin scanner.\n"
    "Keywords should be less than 16 characters long\n\n";

void fail_change(KeywordRun& run, std::ostream& out) {
  run.failed = true;
  out << UPDATE_ERROR_TEXT;
}

}  // namespace

void add_keyword(KeywordRun& run, const std::string& word, std::ostream& out) {
  if (run.failed) return;
  // Each word walks the list from its first item, so a word added earlier
  // in the same run is seen by the words after it.
  if (!ensure_user_record(run)) return fail_change(run, out);
  switch (find_matching_keyword(run, word)) {
    case KeywordWalk::kMatch:
      return;  // already in the list: passed over silently
    case KeywordWalk::kUnreadable:
      // The walk stopped on an item it could not read, so the end of the
      // chain is unknown; the list is not extended behind a damaged item.
      return fail_change(run, out);
    case KeywordWalk::kEnd:
      break;
  }
  // The walk has left the last item (or the record of an empty list) as the
  // current element, so the new item goes to the end of the chain.
  int length = static_cast<int>(std::min<size_t>(word.size(), MAX_KEYWORD_LENGTH));
  if (rf_add_item(run.handle, word.data(), length) <= 0) return fail_change(run, out);
  out << word << " added to SCAN list\n";
}

int run_add_tool(int argc, char** argv, std::ostream& out) {
  return run_word_tool(
      argc, argv, out, ADD_USAGE_TEXT,
      [&out](KeywordRun& run, const std::string& word) { add_keyword(run, word, out); });
}

}  // namespace talm
