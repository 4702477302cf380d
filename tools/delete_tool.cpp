// The delete tool: the usage text, and the deleting of the first keyword
// that matches each word.
#include "tools/delete_tool.h"

#include "kwfile/users.h"

namespace talm {
namespace {

constexpr const char* kDeleteUsageText =
    "\nUsage: @TALMCUT keyw1 keyw2...\n"
    "@TALMCUT deletes keywords 'keyw1', 'keyw2', etc, from\n"
    "your list of keywords for the TALMERON bulletin scanner.\n\n";

}  // namespace

void delete_keyword(KeywordRun& run, const std::string& word) {
  if (run.failed) return;
  // Each word walks the list from its first item, so it sees the list as
  // the words before it have left it.
  if (!ensure_user_record(run)) return fail_change(run);
  switch (find_matching_keyword(run, word)) {
    case KeywordWalk::kMatch:
      break;
    case KeywordWalk::kNoMemory:
      // Whether a later item matches is unknown.
      return fail_change(run);
    case KeywordWalk::kEnd:
    case KeywordWalk::kUnreadable:
      return;  // a list that ends at an unreadable item holds no match past it
  }
  // The matching item is the current element.
  if (delete_current_item(run.file.handle) != KwResult::kOk) return fail_change(run);
  run.changed = true;
  run.output += word + " deleted from SCAN list\n";
}

int run_delete_tool(int argc, char** argv, std::string& out) {
  return run_word_tool(argc, argv, out, kDeleteUsageText,
                       [](KeywordRun& run, const std::string& word) { delete_keyword(run, word); });
}

}  // namespace talm
