// The delete tool, @TALMCUT: deletes the caller's words from their SCAN list.
#pragma once

#include <ostream>
#include <string>

#include "tools/keyword_frame.h"

namespace talm {

// Deletes the first item of the caller's list that matches word and prints
// the confirmation with the whole word; a word that no item matches prints
// nothing. A change that fails prints the update error instead and ends the
// run's changes. The user record itself is never deleted.
void delete_keyword(KeywordRun& run, const std::string& word, std::ostream& out);

// One run of @TALMCUT as the host BBS starts it. Always returns 0.
int run_delete_tool(int argc, char** argv, std::ostream& out);

}  // namespace talm
