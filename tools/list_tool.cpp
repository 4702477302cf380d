// The list tool: the usage text and the listing of the caller's keywords.
#include "tools/list_tool.h"

#include "recfile/recfile.h"

namespace talm {
namespace {

constexpr const char* LIST_USAGE_TEXT =
    "\nUsage: @TALMSEE\n"
    "@TALMSEE lists the keywords in your SCAN list.\n\n";

}  // namespace

void list_keywords(KeywordRun& run, std::ostream& out) {
  if (!ensure_user_record(run)) {
    out << UPDATE_ERROR_TEXT;
    return;
  }
  bool any = false;
  // An item that cannot be read ends the list as the end of the chain does.
  for (;;) {
    int n = rf_next_item(run.handle, std::span<char>(run.item_buffer));
    if (n <= 0) break;
    if (!any) out << "\nYour SCAN list contains the following words:\n\n";
    any = true;
    // The item's bytes exactly as stored, however long it is.
    out.write(run.item_buffer.data(), n);
    out << '\n';
  }
  out << (any ? "*** End of SCAN list ***\n\n" : "*** SCAN list empty ***\n\n");
}

int run_list_tool(int argc, char** argv, std::ostream& out) {
  if (list_tool_usage_fails(argc, argv)) {
    out << LIST_USAGE_TEXT;
    return 0;
  }
  KeywordRun run;
  if (!begin_keyword_run(run, argument_at(argc, argv, 1))) {
    out << OPEN_ERROR_TEXT;
    return 0;
  }
  // The words after argv[5] are not read.
  list_keywords(run, out);
  end_keyword_run(run);
  return 0;
}

}  // namespace talm
