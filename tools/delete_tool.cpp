// The delete tool: the usage text, and the deleting of the first keyword
// that matches each word.
#include "tools/delete_tool.h"

#include "recfile/recfile.h"

namespace talm {
namespace {

constexpr const char* DELETE_USAGE_TEXT =
    "\nUsage: @TALMCUT keyw1 keyw2...\n"
    "@TALMCUT deletes keywords 'keyw1', 'keyw2', etc, from\n"
    "your list of keywords for the TALMERON bulletin scanner.\n\n";

void fail_change(KeywordRun& run, std::ostream& out) {
  run.failed = true;
  out << UPDATE_ERROR_TEXT;
}

}  // namespace

void delete_keyword(KeywordRun& run, const std::string& word, std::ostream& out) {
  if (run.failed) return;
  // Each word walks the list from its first item, so it sees the list as
  // the words before it have left it.
  if (!ensure_user_record(run)) return fail_change(run, out);
  // A list that ends at an unreadable item holds no match past it.
  if (find_matching_keyword(run, word) != KeywordWalk::kMatch) return;
  // The matching item is the current element. The image is needed only for
  // a record; the item buffer stands in for it.
  if (rf_delete(run.handle, std::span<const char>(run.item_buffer)) <= 0) {
    return fail_change(run, out);
  }
  out << word << " deleted from SCAN list\n";
}

int run_delete_tool(int argc, char** argv, std::ostream& out) {
  return run_word_tool(
      argc, argv, out, DELETE_USAGE_TEXT,
      [&out](KeywordRun& run, const std::string& word) { delete_keyword(run, word, out); });
}

}  // namespace talm
