// Fuzz harness of the scanner TALMERON: the files of a host BBS folder
// (INIT.SRV, DIRMES.SYS, message files, the keyword file, the mail import
// file, under any names the input gives them), then one or two scan runs in
// this process (see harness_formats.h). Every path the scanner uses is kept
// inside the harness's folder by a ConfinedEnv, since a fuzzed INIT.SRV may
// name any file on the machine. The input may arm one fault of the platform
// layer (a failed read, write or flush, a crash, or a power loss between two
// runs). Beyond the sanitizers it checks that every
// run ends with status 0 or 1, that a run with status 1 says which file and
// what failed, and that a sound keyword file stays sound.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/faults.h"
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
  const int fault = in.u8() % kScannerFaultChoices;
  const int fault_n = in.u8();
  const bool power_loss = fault == 1 + static_cast<int>(FaultKind::kPowerLoss);
  const int runs = (flags & kSecondRun) || power_loss ? 2 : 1;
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
  talm::FaultEnv faults(talm::env());
  talm::ScopedEnv with_faults(faults);
  if (fault != 0 && !power_loss) {
    arm_fault(faults, static_cast<FaultKind>(fault - 1), fault_n % 64 + 1);
  }
  for (int run = 0; run < runs; ++run) {
    if (run == 1 && power_loss) arm_fault(faults, FaultKind::kPowerLoss, fault_n);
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
  // After a fault the keyword file may be left damaged.
  if (fault == 0) expect_not_broken("scanner", talm::kKeywordFileName, before);
  return 0;
}
