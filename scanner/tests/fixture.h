// Helpers for the scanner's tests: fixture BBS folders (INIT.SRV, DIRMES.SYS,
// message files, the keyword file) and a run of the real TALMERON program in
// such a folder, on top of the test-support library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/dir_record.h"
#include "testsupport/keyword_fixture.h"
#include "testsupport/temp_dir.h"

namespace talm::test {

using ::talm::ChangeDir;
using ::talm::file_exists;
using ::talm::make_dirs;
using ::talm::make_keyword_file;
using ::talm::read_file;
using ::talm::TempDir;
using ::talm::write_file;
using User = ::talm::FixtureUser;

// An INIT.SRV in the host's style: comment lines between the counted ones,
// CR LF line ends, the callsign alone on counted line 1.
std::string init_srv(const std::string& bbs_call, const std::string& dirmes_dir,
                     const std::string& mail_prefix, const std::string& mail_import);

// A directory record with the usual fields.
DirRecord bulletin(uint32_t number, const std::string& to, const std::string& from,
                   const std::string& subject, char type = 'B', char status = 'N',
                   uint32_t length = 1000);

// DIRMES.SYS with a header record 0 followed by records.
std::string directory_bytes(const std::vector<DirRecord>& records);

// The marker's first item in dir's keyword file, or nullopt when the record
// or item is missing.
inline std::optional<std::string> marker_item(const std::string& dir) {
  return stored_marker_item(dir);
}

// A BBS folder in the host's layout:
//   INIT.SRV, TALMERON.fil, SYSTEM/DIRMES.SYS, MAIL/MAIL0..9/M_nnnnnn.MES,
//   MAIL/MAIL.IN (the mail import file).
struct Bbs {
  TempDir root;
  std::string dir;  // the BBS folder, where TALMERON runs

  Bbs();
  std::string path(const std::string& relative) const { return dir + "/" + relative; }
  void write_init(const std::string& text);
  void write_directory(const std::vector<DirRecord>& records);
  // Adds records at the end of DIRMES.SYS.
  void append_directory(const std::vector<DirRecord>& records);
  // The message file of number under MAIL/, text as given.
  void write_message(uint32_t number, const std::string& text);
  std::string mail_import() const;
  bool has_mail_import() const;
};

struct RunResult {
  int status = -1;
  std::string console;  // standard output
  std::string err;      // standard error
};

// Runs the real TALMERON with dir as its current folder and args as its
// arguments.
RunResult run_talmeron(const std::string& dir, const std::vector<std::string>& args = {});

// The text with "\n" written as CR LF.
std::string crlf(const std::string& text);

}  // namespace talm::test
