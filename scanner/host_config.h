// HostConfig: the four values the scanner takes from the host BBS's
// configuration file INIT.SRV (the BBS callsign, where DIRMES.SYS lies,
// the prefix of the MAIL0 to MAIL9 folders and the mail import file).
#pragma once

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

// Reads the host configuration from path into config (which starts empty).
// Lines that begin with '#' are comments and are not counted; every other
// line, the last one also when it has no line end, is a counted line.
// Returns false only when the file cannot be opened. A read error partway
// ends the reading and keeps the values read so far.
bool read_host_config(HostConfig& config, const std::string& path = kInitSrv);

}  // namespace talm
