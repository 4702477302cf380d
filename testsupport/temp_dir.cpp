// TempDir: a new folder of a random name, a change of working folder, and
// the clean-up, on every system.
#include "testsupport/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace talm {

namespace {

// A new, empty folder in the system's folder for temporary files, named
// prefix and a random suffix: only a folder that was not there before is
// taken, so it is this test's own.
std::string make_temp_folder(const std::string& prefix) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    const std::filesystem::path path = base / (prefix + suffix);
    if (std::filesystem::create_directory(path)) return path.string();
  }
  throw std::runtime_error("no temporary folder can be made in " + base.string());
}

}  // namespace

TempDir::TempDir() {
  path_ = make_temp_folder("talm-");
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + relative; }

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TempDir::read_file(const std::string& name) const {
  return talm::read_file(*this / name);
}

bool TempDir::exists(const std::string& name) const { return file_exists(*this / name); }

void TempDir::write_file(const std::string& name, const std::string& bytes) const {
  talm::write_file(*this / name, bytes);
}

ChangeDir::ChangeDir(const std::string& path)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(path);
}

ChangeDir::~ChangeDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

}  // namespace talm
