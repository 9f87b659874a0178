// ReplayMain.cpp: runs a fuzz target's LLVMFuzzerTestOneInput once on every
// saved input, without a fuzzing engine, so that the normal test build
// replays the whole corpus.
//
//   fuzz_<NAME> [--input-seconds N] <file or folder>...
//
// Folders are searched recursively; hidden files are skipped. Fails (exit
// status 1) when no input was found or when one input took more than N
// seconds (default 10); a crash, a sanitizer report or a leak fails the run
// by itself.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc,
                                                          char ***argv);

namespace {

namespace fs = std::filesystem;

bool Hidden(const fs::path &path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

void Collect(const fs::path &path, std::vector<fs::path> &inputs) {
  if (fs::is_directory(path)) {
    for (const fs::directory_entry &entry :
         fs::recursive_directory_iterator(path))
      if (entry.is_regular_file() && !Hidden(entry.path()))
        inputs.push_back(entry.path());
  } else if (fs::is_regular_file(path)) {
    inputs.push_back(path);
  } else {
    std::fprintf(stderr, "replay: no file or folder at %s\n",
                 path.string().c_str());
  }
}

} // namespace

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  double limit = 10.0;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--input-seconds" && i + 1 < argc)
      limit = std::atof(argv[++i]);
    else
      Collect(arg, inputs);
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no saved inputs\n");
    return 1;
  }
  int slow = 0;
  for (const fs::path &path : inputs) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    std::printf("%s (%zu bytes): ", path.string().c_str(), bytes.size());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                           bytes.size());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf("%.3f s%s\n", seconds, seconds > limit ? " TOO SLOW" : "");
    if (seconds > limit)
      ++slow;
  }
  std::printf("replayed %zu inputs, %d over %.1f s\n", inputs.size(), slow,
              limit);
  return slow == 0 ? 0 : 1;
}
