// The delete tool, @TALMCUT: deletes the caller's words from their SCAN list.
#pragma once

#include <string>

#include "tools/keyword_frame.h"

namespace talm {

// Deletes the first item of the caller's list that matches word and adds the
// confirmation with the whole word to the run's output; a word that no item
// matches gives nothing. A change that fails gives the update error instead
// and ends the run's changes. The user record itself is never deleted.
void delete_keyword(KeywordRun& run, const std::string& word);

// One run of @TALMCUT as the host BBS starts it; what it prints is appended to
// out. Always returns 0.
int run_delete_tool(int argc, char** argv, std::string& out);

}  // namespace talm
