// Helpers for the scanner's tests: a fresh temporary folder per test, files
// written and read directly, fixture BBS folders (INIT.SRV, DIRMES.SYS,
// message files, the keyword file made with the record file library), and a
// run of the real TALMERON program in such a folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scanner/dir_record.h"

namespace talm::test {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

// Changes the current folder for the lifetime of this object.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& path);
  ~ChangeDir();
  ChangeDir(const ChangeDir&) = delete;
  ChangeDir& operator=(const ChangeDir&) = delete;

 private:
  std::string previous_;
};

void write_file(const std::string& path, const std::string& bytes);
// Creates the folders on the way too.
void make_dirs(const std::string& path);
bool file_exists(const std::string& path);
std::string read_file(const std::string& path);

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

struct User {
  std::string callsign;               // up to 6 characters
  std::vector<std::string> keywords;  // items, stored as given
};

// Creates the keyword file "TALMERON.fil" in dir with the keyword schema,
// the users (each with its keywords as items, in order) and, when given,
// the marker record "111111" with marker_item as its first item.
void make_keyword_file(const std::string& dir, const std::vector<User>& users,
                       const std::optional<std::string>& marker_item = std::nullopt);

// The marker's first item, or nullopt when the record or item is missing.
std::optional<std::string> marker_item(const std::string& dir);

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
  std::string console;
};

// Runs the real TALMERON with dir as its current folder.
RunResult run_talmeron(const std::string& dir);

// The text with "\n" written as CR LF.
std::string crlf(const std::string& text);

}  // namespace talm::test
