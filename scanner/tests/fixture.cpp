// Test helpers: temporary folders, fixture files, keyword files and runs of
// the real program.
#include "scanner/tests/fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "recfile/recfile.h"

namespace talm::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/talm_scan_XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + relative; }

ChangeDir::ChangeDir(const std::string& path) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

ChangeDir::~ChangeDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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

void make_keyword_file(const std::string& dir, const std::vector<User>& users,
                       const std::optional<std::string>& marker) {
  ChangeDir cd(dir);
  if (rf_create("TALMERON", 1, 1, {2, 6, 0, -1}) != 1) {
    throw std::runtime_error("rf_create failed: " + std::to_string(rf_errno));
  }
  int h = rf_open("TALMERON", 1, 0);
  if (h == 0) throw std::runtime_error("rf_open failed: " + std::to_string(rf_errno));
  auto add = [h](const std::string& key, const std::vector<std::string>& items) {
    std::string record = key;
    record.resize(6, '\0');
    if (rf_add(h, record.data(), 6) != 1) {
      throw std::runtime_error("rf_add failed: " + std::to_string(rf_errno));
    }
    for (const std::string& item : items) {
      if (rf_add_item(h, item.data(), static_cast<int>(item.size())) != 1) {
        throw std::runtime_error("rf_add_item failed: " + std::to_string(rf_errno));
      }
    }
  };
  if (marker) add("111111", {*marker});
  for (const User& u : users) add(u.callsign, u.keywords);
  rf_close(h);
}

std::optional<std::string> marker_item(const std::string& dir) {
  ChangeDir cd(dir);
  int h = rf_open("TALMERON", 0, 0);
  if (h == 0) return std::nullopt;
  std::vector<char> buf(RF_MAX_DATA);
  std::optional<std::string> result;
  if (rf_find(h, buf, {"111111"}) > 0) {
    int n = rf_next_item(h, buf);
    if (n > 0) result = std::string(buf.data(), static_cast<size_t>(n));
  }
  rf_close(h);
  return result;
}

Bbs::Bbs() : dir(root / "bbs") {
  make_dirs(dir + "/SYSTEM");
  for (int d = 0; d <= 9; ++d) make_dirs(dir + "/MAIL/MAIL" + std::to_string(d));
  write_init(init_srv("Q9BBS", "SYSTEM\\", "MAIL\\", "MAIL\\MAIL.IN"));
}

void Bbs::write_init(const std::string& text) { write_file(path("INIT.SRV"), text); }

void Bbs::write_directory(const std::vector<DirRecord>& records) {
  write_file(path("SYSTEM/DIRMES.SYS"), directory_bytes(records));
}

void Bbs::append_directory(const std::vector<DirRecord>& records) {
  std::string bytes = read_file(path("SYSTEM/DIRMES.SYS"));
  for (const DirRecord& r : records) bytes += encode_dir_record(r);
  write_file(path("SYSTEM/DIRMES.SYS"), bytes);
}

void Bbs::write_message(uint32_t number, const std::string& text) {
  std::string digits = std::to_string(number);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  write_file(path("MAIL/MAIL" + std::to_string(number % 10) + "/M_" + digits + ".MES"), text);
}

std::string Bbs::mail_import() const { return read_file(path("MAIL/MAIL.IN")); }

bool Bbs::has_mail_import() const { return file_exists(path("MAIL/MAIL.IN")); }

RunResult run_talmeron(const std::string& dir) {
  std::string command = "cd '" + dir + "' && '" TALMERON_EXE "'";
  RunResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.console.append(chunk, n);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace talm::test
