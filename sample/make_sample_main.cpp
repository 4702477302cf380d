// talm_sample: writes the sample BBS's bulletin directory and message files
// into a host folder, or with --new adds the bulletins that arrive later.
#include <iostream>
#include <string>

#include "sample/sample_bulletins.h"

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "";
  bool add_new = argc > 2 && std::string(argv[2]) == "--new";
  if (dir.empty() || (argc > 2 && !add_new) || argc > 3) {
    std::cerr << "usage: talm_sample BBS_FOLDER [--new]\n"
                 "  writes SYSTEM/DIRMES.SYS and MAIL/MAIL0..9/M_nnnnnn.MES under BBS_FOLDER\n"
                 "  (the folders must exist); --new appends the later bulletins\n";
    return 2;
  }
  bool ok = add_new ? talm::sample::add_new_bulletins(dir, std::cerr)
                    : talm::sample::write_sample(dir, std::cerr);
  return ok ? 0 : 1;
}
