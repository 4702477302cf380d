// Test helpers: fixture BBS files and runs of the real program.
#include "scanner/tests/fixture.h"

#include "testsupport/run_program.h"

namespace talm::test {

// Expects LF line ends going in: a text that already has CR LF would come out with CR CR LF.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string init_srv(const std::string& bbs_call, const std::string& dirmes_dir,
                     const std::string& mail_prefix, const std::string& mail_import) {
  std::string t;
  t += "# Host BBS configuration\n";
  t += bbs_call + "\n";  // 1
  t += "#\n";
  t += "Q9BBS.Q.QQ.EU\n";  // 2
  t += "1\n";              // 3
  t += "# paths\n";
  t += "C:\\BBS\\\n";                             // 4
  t += dirmes_dir + "   ; bulletin directory\n";  // 5
  t += mail_prefix + "\t; message files\n";       // 6
  t += "BIN\\\n";                                 // 7
  for (int line = 8; line <= 13; ++line) t += "value" + std::to_string(line) + "\n";
  t += "# the mail import file\n";
  t += mail_import + " import\n";  // 14
  t += "after the last counted line\n";
  return crlf(t);
}

// Texts are stored at full length here. They are cut when encode_dir_record writes them, so a test
// can pass texts that are too long.
DirRecord bulletin(uint32_t number, const std::string& to, const std::string& from,
                   const std::string& subject, char type, char status, uint32_t length) {
  DirRecord r;
  r.type = type;
  r.status = status;
  r.number = number;
  r.length = length;
  r.to = to;
  r.from = from;
  r.subject = subject;
  return r;
}

std::string directory_bytes(const std::vector<DirRecord>& records) {
  std::string bytes = encode_dir_record(DirRecord{});
  for (const DirRecord& r : records) bytes += encode_dir_record(r);
  return bytes;
}

// root is declared before dir and is therefore built first, which this initializer relies on. The
// folders are made before INIT.SRV is written into them. No DIRMES.SYS or import file is created
// here.
Bbs::Bbs() : dir(root / "bbs") {
  make_dirs(dir + "/SYSTEM");
  for (int d = 0; d <= 9; ++d) make_dirs(dir + "/MAIL/MAIL" + std::to_string(d));
  write_init(init_srv("Q9BBS", "SYSTEM\\", "MAIL\\", "MAIL\\MAIL.IN"));
}

void Bbs::write_init(const std::string& text) { write_file(path("INIT.SRV"), text); }

void Bbs::write_directory(const std::vector<DirRecord>& records) {
  write_file(path("SYSTEM/DIRMES.SYS"), directory_bytes(records));
}

// Rewrites the whole file from its old bytes, adding no second header, so the existing records
// keep their indices.
void Bbs::append_directory(const std::vector<DirRecord>& records) {
  std::string bytes = read_file(path("SYSTEM/DIRMES.SYS"));
  for (const DirRecord& r : records) bytes += encode_dir_record(r);
  write_file(path("SYSTEM/DIRMES.SYS"), bytes);
}

void Bbs::write_message(uint32_t number, const std::string& text) {
  std::string digits = std::to_string(number);
  // The length test guards the subtraction, which is unsigned and would wrap for seven digits.
  // Number 1234 goes to MAIL4/M_001234.MES, by its last digit, and 1234567 keeps all its digits in
  // MAIL7.
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  write_file(path("MAIL/MAIL" + std::to_string(number % 10) + "/M_" + digits + ".MES"), text);
}

std::string Bbs::mail_import() const { return read_file(path("MAIL/MAIL.IN")); }

bool Bbs::has_mail_import() const { return file_exists(path("MAIL/MAIL.IN")); }

RunResult run_talmeron(const std::string& dir, const std::vector<std::string>& args) {
  ProgramResult run = run_program(TALMERON_EXE, dir, args);
  // Filled by position, so the order has to follow the fields of RunResult.
  return RunResult{run.status, run.out, run.err};
}

}  // namespace talm::test
