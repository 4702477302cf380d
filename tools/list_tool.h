// The list tool, @TALMSEE: prints the caller's SCAN list.
#pragma once

#include <ostream>

#include "tools/keyword_frame.h"

namespace talm {

// Prints every keyword of the caller's list in chain order between a heading
// and an end line, or the line saying the list is empty. A caller without a
// user record gets an empty one; when it cannot be added, the update error
// is printed instead of a list.
void list_keywords(KeywordRun& run, std::ostream& out);

// One run of @TALMSEE as the host BBS starts it. Always returns 0.
int run_list_tool(int argc, char** argv, std::ostream& out);

}  // namespace talm
