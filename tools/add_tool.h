// The add tool, @TALMPUT: adds the caller's words to their SCAN list.
#pragma once

#include <string>

#include "tools/keyword_frame.h"

namespace talm {

// Adds word (upper case, any length) at the end of the caller's list unless
// an item already matches it, and adds the confirmation with the whole
// word to the run's output; at most 16 characters of it are stored. A change
// that fails gives the update error instead and ends the run's changes.
void add_keyword(KeywordRun& run, const std::string& word);

// One run of @TALMPUT as the host BBS starts it; what it prints is appended to
// out. Always returns 0.
int run_add_tool(int argc, char** argv, std::string& out);

}  // namespace talm
