// The list tool, @TALMSEE: prints the caller's SCAN list.
#pragma once

#include <string>

#include "tools/keyword_frame.h"

namespace talm {

// Writes every keyword of the caller's list into the run's output, in chain
// order between a heading and an end line, or the line saying the list is
// empty. A caller without a user record gets an empty one; when it cannot be
// added, the update error stands instead of a list.
void list_keywords(KeywordRun& run);

// One run of @TALMSEE as the host BBS starts it; what it prints is appended to
// out. Always returns 0.
int run_list_tool(int argc, char** argv, std::string& out);

}  // namespace talm
