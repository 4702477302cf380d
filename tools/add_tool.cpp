// The add tool: the usage text, and the adding of each word behind the
// caller's last keyword.
#include "tools/add_tool.h"

#include "kwfile/users.h"

namespace talm {
namespace {

constexpr const char* kAddUsageText =
    "\nUsage: @TALMPUT keyw1 keyw2...\n"
    "@TALMPUT adds the keywords 'keyw1', 'keyw2', etc, to\n"
    "your list of keywords for the TALMERON bulletin scanner.\n"
    "Keywords should be less than 16 characters long\n\n";

}  // namespace

void add_keyword(KeywordRun& run, const std::string& word) {
  if (run.failed) return;
  // Each word walks the list from its first item, so a word added earlier
  // in the same run is seen by the words after it.
  if (!ensure_user_record(run)) return fail_change(run);
  switch (find_matching_keyword(run, word)) {
    case KeywordWalk::kMatch:
      return;  // already in the list: passed over silently
    case KeywordWalk::kUnreadable:
    case KeywordWalk::kNoMemory:
      // The walk stopped on an item it could not read, so the end of the
      // chain is unknown; the list is not extended behind a damaged item.
      return fail_change(run);
    case KeywordWalk::kEnd:
      break;
  }
  // The walk has left the last item (or the record of an empty list) as the
  // current element, so the new item goes to the end of the chain.
  if (add_keyword_item(run.file.handle, word) != KwResult::kOk) return fail_change(run);
  run.changed = true;
  run.output += word + " added to SCAN list\n";
}

int run_add_tool(int argc, char** argv, std::string& out) {
  return run_word_tool(argc, argv, out, kAddUsageText,
                       [](KeywordRun& run, const std::string& word) { add_keyword(run, word); });
}

}  // namespace talm
