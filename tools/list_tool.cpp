// The list tool: the usage text and the listing of the caller's keywords.
#include "tools/list_tool.h"

#include "kwfile/users.h"

namespace talm {
namespace {

constexpr const char* kListUsageText =
    "\nUsage: @TALMSEE\n"
    "@TALMSEE lists the keywords in your SCAN list.\n\n";

}  // namespace

void list_keywords(KeywordRun& run) {
  if (!ensure_user_record(run)) return fail_change(run);
  std::string list;
  // An item that cannot be read ends the list as the end of the chain does.
  std::string_view item;
  KwResult r;
  while ((r = next_keyword(run.file.handle, run.item_buffer, item)) == KwResult::kOk) {
    if (list.empty()) list = "\nYour SCAN list contains the following words:\n\n";
    // The item's bytes exactly as stored, however long it is.
    list += item;
    list += '\n';
  }
  // A list cut short by a lack of memory is not shown as if it were whole.
  if (r == KwResult::kNoMemory) return fail_change(run);
  run.output += list;
  run.output += list.empty() ? "*** SCAN list empty ***\n\n" : "*** End of SCAN list ***\n\n";
}

int run_list_tool(int argc, char** argv, std::string& out) {
  // The words after argv[5] are not read.
  return run_tool(argc, argv, out, list_tool_usage_fails(argc, argv), kListUsageText,
                  list_keywords);
}

}  // namespace talm
