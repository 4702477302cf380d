// Sandbox: the process's scratch folder and confined Env, and the laying
// out of a file image from an input.
#include "fuzz/sandbox.h"

#include "fuzz/confined_env.h"
#include "fuzz/harness_formats.h"

namespace talm::fuzz {

namespace {

struct Shared {
  ScratchFolder folder;
  ConfinedEnv env{system_env(), folder.path()};
};

Shared& shared() {
  static Shared s;
  return s;
}

ConfinedEnv& emptied_env() {
  shared().folder.clear();
  return shared().env;
}

}  // namespace

Sandbox::Sandbox() : scoped_(emptied_env()) {}

ScratchFolder& Sandbox::folder() { return shared().folder; }

uint8_t Sandbox::lay_out_image(InputReader& in, const std::string& name) {
  const uint8_t flags = in.u8();
  const std::string image = in.blob16(kMaxInputSize);
  if (flags & kFilePresent) folder().write(name, image);
  return flags;
}

}  // namespace talm::fuzz
