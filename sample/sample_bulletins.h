// The sample BBS's bulletins: the directory records and message texts of
// the sample host, and the writing of DIRMES.SYS and the message files into
// a host folder.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "scanner/dir_record.h"

namespace talm::sample {

struct SampleBulletin {
  DirRecord record;  // length is filled in from the text
  std::string text;  // the message file, "\n" line ends
};

// The bulletins that the sample BBS starts with, in ascending order.
std::vector<SampleBulletin> first_bulletins();

// The bulletins that arrive later, numbered after the first ones.
std::vector<SampleBulletin> new_bulletins();

// Writes DIRMES.SYS (header record and the first bulletins) under
// dir/SYSTEM and each message file under dir/MAIL/MAILn, replacing any that
// are there. The folders must exist. Reports a file it cannot write on err
// and returns false.
bool write_sample(const std::string& dir, std::ostream& err);

// Appends the new bulletins to dir/SYSTEM/DIRMES.SYS and writes their
// message files. A directory that already holds them is left as it is.
bool add_new_bulletins(const std::string& dir, std::ostream& err);

}  // namespace talm::sample
