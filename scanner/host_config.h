// HostConfig: the four values the scanner takes from the host BBS's
// configuration file INIT.SRV (the BBS callsign, where DIRMES.SYS lies,
// the prefix of the MAIL0 to MAIL9 folders and the mail import file).
#pragma once

#include <cstddef>
#include <string>

namespace talm {

struct HostConfig {
  std::string bbs_call;          // counted line 1: its first token
  std::string dirmes_path;       // counted line 5: its first word + "DIRMES.SYS"
  std::string mail_prefix;       // counted line 6: its first word
  std::string mail_import_path;  // counted line 14: its first word
};

// The name of the host's configuration file, in the current directory.
inline constexpr const char* kInitSrv = "INIT.SRV";

// The longest value taken from INIT.SRV; a longer one marks a damaged file.
inline constexpr size_t kMaxHostValue = 1 << 20;

// Reads the host configuration from path into config (which starts empty).
// Lines that begin with '#' are comments and are not counted; every other
// line, the last one also when it has no line end, is a counted line. Lines
// are read in bounded pieces, and only as much of a line is kept as its
// value needs. Returns false, with what went wrong in problem when given,
// when the file cannot be opened (a folder, FIFO or device cannot), when a
// read fails (the values read so far stay), when a value is longer than
// kMaxHostValue, or when a path holds a NUL byte, which no file name can.
bool read_host_config(HostConfig& config, const std::string& path = kInitSrv,
                      std::string* problem = nullptr);

}  // namespace talm
