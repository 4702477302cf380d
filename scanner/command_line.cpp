// Parsing TALMERON's options, and its help, version and usage texts.
#include "scanner/command_line.h"

#include <charconv>

#include "platform/working_folder.h"
#include "scanner/report.h"
#include "scanner/scan_run.h"
#include "talm_version.h"

namespace talm {

namespace {

// Turns the argument list into a ScanCommand and carries it out. Parsing touches no stream and no
// folder: a mistake comes back as a command whose action is the usage error, built here, with the
// message in its error field. The run step then branches on the action: help, version and usage
// errors return at once, and only a scan goes on to change the working folder and start the
// scanner. The folder change must come first, because the scan options carry no folder.
ScanCommand usage_error(std::string error) {
  ScanCommand c;
  c.action = ScanCommand::Action::kUsageError;
  c.error = std::move(error);
  return c;
}

// Accepts decimal digits only, and the whole text must be used up: "12x" stops at x and fails,
// "-1" and "+1" fail at the sign, and a number beyond 64 bits fails through ec. Zero is accepted.
bool parse_count(const std::string& text, uint64_t* value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, *value);
  return !text.empty() && ec == std::errc() && p == end;
}

}  // namespace

ScanCommand parse_scan_command(const std::vector<std::string>& arguments) {
  ScanCommand c;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string a = arguments[i];
    std::string value;
    bool has_value = false;
    // --name=value is the same as --name value.
    if (a.rfind("--", 0) == 0) {
      // Splits at the first '=' only, so --directory=a=b gives the value a=b. The short form is
      // not split: -C=x stays whole and ends as an unknown argument.
      if (const size_t eq = a.find('='); eq != std::string::npos) {
        value = a.substr(eq + 1);
        a.resize(eq);
        has_value = true;
      }
    }
    const bool takes_value = a == "-C" || a == "--directory" || a == "--max-lines";
    // Must come before the options are matched, or --quiet=no would turn quiet on.
    if (has_value && !takes_value) return usage_error(a + " takes no value");
    if (takes_value && !has_value) {
      if (i + 1 >= arguments.size()) return usage_error(a + " needs a value");
      // The next argument is taken whatever it looks like, so -C --quiet names a folder called
      // --quiet. Advancing i keeps the value from being parsed as an option.
      value = arguments[++i];
    }
    if (a == "--help" || a == "-h") {
      // Returns without looking at later arguments, so --help --bogus shows the help, while
      // --bogus --help is a usage error.
      c.action = ScanCommand::Action::kHelp;
      return c;
    }
    if (a == "--version") {
      c.action = ScanCommand::Action::kVersion;
      return c;
    }
    if (a == "-C" || a == "--directory") {
      if (value.empty()) return usage_error(a + " needs a folder");
      c.directory = value;
    } else if (a == "--max-lines") {
      uint64_t n = 0;
      if (!parse_count(value, &n)) return usage_error("--max-lines needs a number, not " + value);
      c.max_lines = n;
    } else if (a == "--dry-run") {
      c.dry_run = true;
    } else if (a == "-q" || a == "--quiet") {
      c.quiet = true;
    } else if (a == "-v" || a == "--verbose") {
      c.verbose = true;
    } else if (a == "--skip-empty") {
      c.skip_empty = true;
    } else {
      return usage_error("unknown argument " + a);
    }
  }
  return c;
}

std::string scan_usage_text() {
  return "Usage: TALMERON [-C DIR] [--dry-run] [-q] [-v] [--skip-empty] [--max-lines N]\n"
         "       TALMERON --help | --version\n";
}

std::string scan_help_text() {
  return "TALMERON scans the BBS's new bulletins and mails every user with a SCAN\n"
         "list a report of those that match. Without arguments it runs in the\n"
         "current folder, as the BBS and timed jobs start it.\n" +
         scan_usage_text() +
         "  -C DIR, --directory DIR  run in the BBS folder DIR\n"
         "  --dry-run       print the report messages instead of appending them to\n"
         "                  the mail import file; the marker stays as it is\n"
         "  -q, --quiet     leave out the two banner lines\n"
         "  -v, --verbose   one summary line on standard error: users reported,\n"
         "                  bulletins examined, marker before and after\n"
         "  --skip-empty    send no message to a user whom nothing matched\n"
         "  --max-lines N   end a report after N bulletin lines, with one line saying\n"
         "                  how many more matched\n"
         "Exit status: 0 the run succeeded, 1 it failed (the reason is on standard\n"
         "error, and the marker is as it was), 2 the command line is wrong.\n";
}

std::string scan_version_text() { return std::string("TALMERON ") + TALM_VERSION + "\n"; }

int run_scan_command(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
  const ScanCommand command = parse_scan_command(arguments);
  switch (command.action) {
    case ScanCommand::Action::kHelp:
      out << scan_help_text();
      return 0;
    case ScanCommand::Action::kVersion:
      out << scan_version_text();
      return 0;
    case ScanCommand::Action::kUsageError:
      err << "TALMERON: " << command.error << "\n" << scan_usage_text();
      return 2;
    case ScanCommand::Action::kScan:
      break;
  }
  if (!command.directory.empty() && !change_working_folder(command.directory)) {
    // The scanner is not reached on this path, so the banner is written here. The flush puts it
    // out before the error message, which goes to another stream.
    if (!command.quiet) out << kBannerLine << kHostLine << std::flush;
    err << "TALMERON: " << command.directory << ": cannot be entered\n";
    return 1;
  }
  ScanOptions options;
  options.dry_run = command.dry_run;
  options.quiet = command.quiet;
  options.verbose = command.verbose;
  // Filled by position: skip_empty first, then max_lines, which stays empty when no limit was
  // given.
  options.shape = {command.skip_empty, command.max_lines};
  return run_scanner(out, err, options);
}

}  // namespace talm
