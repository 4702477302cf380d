// The replay of a fuzz harness without the fuzzer: runs the harness's
// LLVMFuzzerTestOneInput over every file of the folders given (the kept
// regression inputs and the seed corpus), in name order, so that the normal
// test run and the sanitizer run repeat every input that ever failed. A
// failing input aborts the process, named on standard error first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<fs::path> inputs;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], ec)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && !name.empty() && name[0] != '.') inputs.push_back(entry);
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
      std::fprintf(stderr, "replaying %s\n", input.string().c_str());
      std::ifstream in(input, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  std::printf("replayed %d inputs\n", replayed);
  // No input at all means the folders were wrong, not that all is well.
  return replayed > 0 ? 0 : 1;
}
