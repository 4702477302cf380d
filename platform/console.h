// The console: what a program prints for its user, written to standard
// output as it is given, without the C++ streams, so that a program that
// prints only through here pays nothing at its start for their set-up.
#pragma once

#include <string_view>

namespace talm {

// Writes all of text to standard output, each "\n" as the platform's line
// end: LF, or CR LF on Windows, whose standard output is in text mode.
// Returns false when not all of it was written, as on a closed or failing
// standard output; what was written stays written.
bool write_console(std::string_view text);

}  // namespace talm
