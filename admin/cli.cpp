// TALMADM's command line: global help and version, and the subcommand
// table through which every subcommand is parsed and started.
#include "admin/cli.h"

#include <string_view>

#include "admin/commands.h"
#include "platform/working_folder.h"
#include "talm_version.h"

namespace talm::admin {

namespace {

// Parses TALMADM's command line and starts one subcommand. run_admin handles a leading -C, then
// the global options, then takes the table row whose words open the rest of the line.
// run_subcommand sorts what follows into Args, checks the number of positional arguments and calls
// the row's run function, whose result becomes the exit status. Usage, help and parsing all read
// the same rows, so a new subcommand starts with a new row. An unknown command or option, or a
// wrong argument count, ends with kExitUsage before a run function is reached.
constexpr const char* kStatusText =
    "Exit status: 0 done (check: the file is sound), 1 the file is not sound\n"
    "or the subcommand failed on it, 2 the command line is wrong.\n";

// Rows are filled by position, so a field added or moved here must be added or moved in every row
// as well. words must not be empty: usage_error reads its first element, and run_admin would match
// an empty list with any command.
struct Subcommand {
  std::vector<std::string_view> words;  // "check", or "user", "delete"
  const char* synopsis;
  const char* help;
  // Options that stand alone. One that is in neither this list nor valued is refused as unknown,
  // so a run function only sees options that its row names.
  std::vector<std::string_view> flags;
  // Options that take the next argument as their value; the key in Args::values keeps the dashes,
  // as in "--file".
  std::vector<std::string_view> valued;
  // Both bounds are inclusive: 0 and 1 make FILE optional, 2 and 2 demand CALL and WORD. The
  // delete subcommands index positional without a check of their own and rely on this minimum.
  size_t min_positional;
  size_t max_positional;
  int (*run)(const Args&, Io);
};

// Built on the first call and then shared. An option must be spelled here exactly as the run
// function looks it up, such as --drop-empty in run_compact.
const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> table = {
      {{"check"},
       "check [FILE]",
       "Verifies the whole keyword file: header and descriptors, the index and\n"
       "every record's key path, every keyword chain's links and statuses, the\n"
       "last-scanned marker, and that nothing leads outside the file. Prints each\n"
       "problem with its byte position, then a summary. Only reads.\n",
       {},
       {},
       0,
       1,
       run_check},
      {{"dump"},
       "dump [--json] [FILE]",
       "Prints the marker (\"marker N\" or \"marker none\"), then one line per user in\n"
       "key order: \"user CALL KEYWORD...\". Bytes outside printable ASCII are shown\n"
       "as \\xHH. With --json: JSON lines, {\"marker\":N} first, then one object per\n"
       "user, {\"user\":\"CALL\",\"keywords\":[...]}. Only reads.\n",
       {"--json"},
       {},
       0,
       1,
       run_dump},
      {{"marker"},
       "marker [--set N | --latest] [FILE]",
       "Prints the last-scanned marker: the number of the last bulletin scanned.\n"
       "--set N stores N. --latest stores the number of the newest bulletin in\n"
       "DIRMES.SYS, found through INIT.SRV in the current folder as TALMERON finds\n"
       "it, so that the next scan reports only bulletins after it. Both create\n"
       "the keyword file when it is missing.\n",
       {"--latest"},
       {"--set"},
       0,
       1,
       run_marker},
      {{"compact"},
       "compact [--no-backup] [--drop-empty] [FILE]",
       "Writes the same users, keywords (in the same order) and marker into a new\n"
       "file without dead bytes, checks it, and puts it in the old file's place in\n"
       "one step. The old file is kept as TALMERON.BAK unless --no-backup is given.\n"
       "--drop-empty leaves out users without keywords. A file that is not sound is\n"
       "not compacted (see repair).\n",
       {"--no-backup", "--drop-empty"},
       {},
       0,
       1,
       run_compact},
      {{"repair"},
       "repair [--replace] [FILE]",
       "Salvages every user and keyword that can still be reached (through the\n"
       "index, and else through a scan of the file's elements) into TALMERON.REP,\n"
       "and reports what was recovered and what was lost. With --replace the\n"
       "salvaged file then takes the old file's place, and the old file is kept\n"
       "as TALMERON.DMG (which must not exist yet).\n",
       {"--replace"},
       {},
       0,
       1,
       run_repair},
      {{"user", "delete"},
       "user delete [--file FILE] CALL",
       "Deletes the user CALL (their record and every keyword) from the keyword\n"
       "file.\n",
       {},
       {"--file"},
       1,
       1,
       run_user_delete},
      {{"keyword", "delete"},
       "keyword delete [--file FILE] CALL WORD",
       "Deletes WORD from CALL's SCAN list as @TALMCUT does for the caller: the\n"
       "first keyword that matches the word goes (the keyword SAT matches SAT and\n"
       "SATNET). WORD may hold several words separated by commas.\n",
       {},
       {"--file"},
       2,
       2,
       run_keyword_delete},
  };
  return table;
}

// The stream is a parameter because the same text is part of the answer under --help and follows
// the error line when the command line is wrong.
void program_usage(std::ostream& s) {
  s << "Usage: TALMADM [-C DIR] COMMAND [OPTIONS] [ARGUMENTS]\n"
       "       TALMADM --help | --version\n"
       "Commands (each takes --help):\n";
  for (const Subcommand& c : subcommands()) s << "  " << c.synopsis << "\n";
}

void program_help(std::ostream& out) {
  out << "TALMADM, the sysop's utility for the TALMERON keyword file.\n";
  program_usage(out);
  out << "FILE is the keyword file, TALMERON.fil in the current folder when left out.\n"
         "-C DIR (or --directory DIR) works in the BBS folder DIR instead.\n"
         "Every command holds the keyword file's lock (TALMERON.LCK) while it works;\n"
         "check, dump and marker without --set or --latest never change or create it.\n"
      << kStatusText;
}

bool contains(const std::vector<std::string_view>& list, const std::string& s) {
  for (std::string_view v : list) {
    if (v == s) return true;
  }
  return false;
}

int usage_error(const Subcommand& c, const std::string& problem, std::ostream& err) {
  // Only the first command word comes from the row. The second is the fixed word delete, which
  // fits both two-word rows; a row with another second word needs a change here.
  err << "TALMADM: " << problem << "\nUsage: TALMADM " << c.synopsis << "\n(TALMADM "
      << c.words.front() << (c.words.size() > 1 ? " delete" : "") << " --help tells more.)\n";
  return kExitUsage;
}

// Reads from left to right and stops at the first error or --help: "dump --json --help" prints the
// help, while "dump --bad --help" reports the unknown option.
int run_subcommand(const Subcommand& c, const std::vector<std::string>& rest, Io io) {
  Args args;
  bool options_end = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (!options_end && a == "--help") {
      io.out << "Usage: TALMADM " << c.synopsis << "\n" << c.help << kStatusText;
      return kExitOk;
    }
    // The first -- is dropped and makes everything after it positional, so that a name starting
    // with a dash can be given.
    if (!options_end && a == "--") {
      options_end = true;
    } else if (!options_end && a.size() > 1 && a[0] == '-') {
      // A lone - does not get here and counts as positional. Options are compared whole, so
      // --set=5 is unknown and must be given as --set 5.
      if (contains(c.flags, a)) {
        args.flags.insert(a);
      } else if (contains(c.valued, a)) {
        if (i + 1 >= rest.size()) return usage_error(c, a + " needs a value", io.err);
        // Takes the next argument as it is, even one that starts with a dash, and moves i past it:
        // in "--set 5 F" the value is 5 and F is positional. A repeated option keeps its last
        // value.
        args.values[a] = rest[++i];
      } else {
        return usage_error(c, "unknown option " + a, io.err);
      }
    } else {
      args.positional.push_back(a);
    }
  }
  if (args.positional.size() < c.min_positional) {
    return usage_error(c, "an argument is missing", io.err);
  }
  if (args.positional.size() > c.max_positional) {
    return usage_error(c, "too many arguments", io.err);
  }
  return c.run(args, io);
}

}  // namespace

int run_admin(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
  std::vector<std::string> arguments = given;
  // -C DIR before the command: work in the BBS folder DIR.
  if (!arguments.empty() && (arguments[0] == "-C" || arguments[0] == "--directory")) {
    if (arguments.size() < 2 || arguments[1].empty()) {
      err << "TALMADM: " << arguments[0] << " needs a folder\n";
      program_usage(err);
      return kExitUsage;
    }
    // The folder is not entered when --help or --version follows, so both answer even if DIR does
    // not exist.
    if (arguments.size() > 2 && arguments[2] != "--help" && arguments[2] != "--version" &&
        !change_working_folder(arguments[1])) {
      err << "TALMADM: " << arguments[1] << ": cannot be entered\n";
      return kExitFailed;
    }
    // With -C and DIR removed the command is at index 0 in either case. This happens once, so a
    // second -C is refused as an unknown command.
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.empty()) {
    err << "TALMADM: a command is missing\n";
    program_usage(err);
    return kExitUsage;
  }
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    program_help(out);
    return kExitOk;
  }
  if (arguments[0] == "--version") {
    out << "TALMADM " << TALM_VERSION << "\n";
    return kExitOk;
  }
  for (const Subcommand& c : subcommands()) {
    // Keeps the word comparison within the arguments: with "user" alone, the two-word row is
    // passed over.
    if (arguments.size() < c.words.size()) continue;
    bool match = true;
    for (size_t w = 0; w < c.words.size() && match; ++w) match = arguments[w] == c.words[w];
    if (!match) continue;
    // Only what follows the command words is passed on: "user delete --file F CALL" leaves --file,
    // F and CALL.
    return run_subcommand(
        c,
        std::vector<std::string>(arguments.begin() + static_cast<long>(c.words.size()),
                                 arguments.end()),
        Io{out, err});
  }
  err << "TALMADM: unknown command " << arguments[0] << "\n";
  program_usage(err);
  return kExitUsage;
}

}  // namespace talm::admin
