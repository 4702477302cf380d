// Sandbox: what every harness sets up for one input. The process keeps one
// scratch folder and one ConfinedEnv over it, made on first use; a Sandbox
// empties the folder and installs the ConfinedEnv for as long as it lives,
// so every path the programs use stays inside the folder.
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/scratch_folder.h"
#include "platform/env.h"

namespace talm::fuzz {

class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  ScratchFolder& folder();

  // Reads a file image, [u8 flags][u16 n][n bytes], from in and writes it
  // to name in the folder when flags holds kFilePresent. Returns flags.
  uint8_t lay_out_image(InputReader& in, const std::string& name);

 private:
  ScopedEnv scoped_;
};

}  // namespace talm::fuzz
