// TestDir: mkdtemp, chdir into it, and restore and clean up afterwards.
#include "tools/tests/test_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace talm_test {

// Moves the whole process into a new directory and back, so nested objects must end in reverse
// order. The file methods go through path_, not the working directory.
TestDir::TestDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talm-tools-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_cwd_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TestDir::~TestDir() {
  std::error_code ec;
  // Leaves the directory before removing it; the error_code overloads keep filesystem errors from
  // throwing out of the destructor.
  std::filesystem::current_path(previous_cwd_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TestDir::entries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no set order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TestDir::read_file(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TestDir::exists(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

void TestDir::write_file(const std::string& name, const std::string& bytes) const {
  // Binary mode keeps newlines untranslated, and trunc drops any old content.
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace talm_test
