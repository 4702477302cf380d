// ScratchFolder: making, emptying and removing the harness's folder, and
// laying out the files of one input inside it.
#include "fuzz/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "fuzz/confined_env.h"

namespace talm::fuzz {

namespace fs = std::filesystem;

// Tries up to 100 random names and keeps the first folder it makes itself. A name that already
// exists is passed over, so harnesses running side by side do not empty or remove each other's
// folder.
ScratchFolder::ScratchFolder() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = temp / ("talm-fuzz-" + std::to_string(random() % 1000000000));
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate.string();
      return;
    }
  }
  std::abort();  // no folder to run in: the harness cannot work at all
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void ScratchFolder::clear() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_, ec)) {
    std::error_code ignored;
    // The folder itself stays, so path_ remains valid, and an entry that cannot be removed does
    // not stop the loop.
    fs::remove_all(entry.path(), ignored);
  }
}

bool ScratchFolder::write(const std::string& relative, const std::string& bytes) {
  // The mapping is the one ConfinedEnv uses, so a file laid out as MAIL\MAIL.IN is found by a
  // program that opens that name.
  const std::optional<std::string> target = confine_path(path_, relative);
  if (!target) return false;
  const fs::path file(*target);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec || (fs::exists(file, ec) && !fs::is_regular_file(file, ec))) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// An empty result can also mean an empty file; the caller cannot tell the cases apart.
std::string ScratchFolder::read(const std::string& relative) const {
  const std::optional<std::string> target = confine_path(path_, relative);
  if (!target) return {};
  std::ifstream in(*target, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace talm::fuzz
