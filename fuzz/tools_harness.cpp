// Fuzz harness of the keyword tools: a keyword file image (or none), then a
// few runs of @TALMPUT, @TALMCUT and @TALMSEE with any argument bytes, each
// run in this process through the tools' own run functions (see
// harness_formats.h), perhaps with one fault of the platform layer armed.
// Beyond the sanitizers it checks that every run ends with status 0 and,
// without a fault, that a keyword file whose tries were sound stays so.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/faults.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/harness_formats.h"
#include "fuzz/quiet_stderr.h"
#include "fuzz/sandbox.h"
#include "fuzz/tries_oracle.h"
#include "kwfile/schema.h"
#include "tools/add_tool.h"
#include "tools/delete_tool.h"
#include "tools/keyword_frame.h"
#include "tools/list_tool.h"

namespace talm::fuzz {
namespace {

using ToolFunction = int (*)(int, char**, std::string&);

void run_tool(InputReader& in) {
  static const char* const kNames[] = {"@TALMPUT", "@TALMCUT", "@TALMSEE"};
  static const ToolFunction kTools[] = {run_add_tool, run_delete_tool, run_list_tool};
  const int tool = in.u8() % static_cast<int>(ToolKind::kCount);
  const int count = in.u8() % kMaxArguments;
  // Arguments are C strings: a NUL among the bytes ends the argument there,
  // as it would on a real command line.
  std::vector<std::string> args = {kNames[tool]};
  for (int i = 0; i < count; ++i) args.push_back(in.blob16(kMaxArgumentLength));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string out;
  const int status = kTools[tool](static_cast<int>(args.size()), argv.data(), out);
  if (status != 0) {
    std::fprintf(stderr, "tools harness: %s ended with status %d\n", kNames[tool], status);
    std::abort();
  }
}

}  // namespace
}  // namespace talm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talm::fuzz;
  if (size > kMaxInputSize) return 0;
  Sandbox sandbox;
  InputReader in(data, size);
  const uint8_t flags = sandbox.lay_out_image(in, kKeywordFileOnDisk);
  const int fault = (flags >> 1) % kToolFaultChoices;
  const int fault_at = (flags >> 4) + 1;
  QuietStderr quiet;
  const Tries before = file_tries(talm::kKeywordFileName);
  talm::FaultEnv faults(talm::env());
  talm::ScopedEnv with_faults(faults);
  const bool power_loss = fault == 1 + static_cast<int>(FaultKind::kPowerLoss);
  if (fault != 0 && !power_loss) arm_fault(faults, static_cast<FaultKind>(fault - 1), fault_at);
  for (int i = 0; i < kMaxToolRuns && !in.done(); ++i) {
    if (i == 1 && power_loss) arm_fault(faults, FaultKind::kPowerLoss, fault_at);
    run_tool(in);
  }
  // After a fault the keyword file may be left damaged.
  if (fault == 0) expect_not_broken("tools", talm::kKeywordFileName, before);
  return 0;
}
