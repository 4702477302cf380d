// Fuzz harness of the scanner TALMERON: the files of a host BBS folder
// (INIT.SRV, DIRMES.SYS, message files, the keyword file, the mail import
// file, under any names the input gives them), then one or two scan runs in
// this process (see harness_formats.h). Every path the scanner uses is kept
// inside the harness's folder by a ConfinedEnv, since a fuzzed INIT.SRV may
// name any file on the machine. Beyond the sanitizers it checks that every
// run ends with status 0 or 1, that a run with status 1 says which file and
// what failed, and that a sound keyword file stays sound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/harness_formats.h"
#include "fuzz/sandbox.h"
#include "fuzz/tries_oracle.h"
#include "scanner/scan_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talm::fuzz;
  if (size > kMaxInputSize) return 0;
  Sandbox sandbox;
  InputReader in(data, size);
  const uint8_t flags = in.u8();
  const int runs = (flags & kSecondRun) ? 2 : 1;
  talm::ScanOptions options;
  options.dry_run = (flags & kDryRun) != 0;
  options.quiet = (flags & kQuiet) != 0;
  options.verbose = (flags & kVerbose) != 0;
  options.shape.skip_empty = (flags & kSkipEmpty) != 0;
  if (flags & kMaxLines) options.shape.max_lines = flags >> 5;
  for (int i = 0; i < kMaxFiles && !in.done(); ++i) {
    const std::string path = in.blob8();
    const std::string bytes = in.blob16(kMaxInputSize);
    sandbox.folder().write(path, bytes);
  }

  const Tries before = file_tries(talm::kKeywordFileName);
  for (int run = 0; run < runs; ++run) {
    std::ostringstream console;
    std::ostringstream errors;
    const int status = talm::run_scanner(console, errors, options);
    // A failed run says which file and what failed, on a line of its own.
    const std::string said = errors.str();
    const bool explained =
        said.rfind("TALMERON: ", 0) == 0 || said.find("\nTALMERON: ") != std::string::npos;
    if ((status != 0 && status != 1) || (status == 1 && !explained)) {
      std::fprintf(stderr, "scanner harness: run %d ended with status %d, saying [%s]\n", run + 1,
                   status, said.c_str());
      std::abort();
    }
  }
  expect_not_broken("scanner", talm::kKeywordFileName, before);
  return 0;
}
