// TALMADM dump: the marker and every user with their keywords, as text or
// JSON lines.
#include "admin/command_steps.h"
#include "admin/dump_format.h"

namespace talm::admin {

int run_dump(const Args& args, Io io) {
  HeldFile held;
  if (!hold_and_read(args.file(), &held, io)) return kExitFailed;
  KeywordContents contents;
  if (!read_held_contents(held, &contents, io)) return kExitFailed;
  io.out << (args.has("--json") ? dump_json(contents) : dump_text(contents));
  return kExitOk;
}

}  // namespace talm::admin
