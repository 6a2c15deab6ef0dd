// A deterministic stand-in for libFuzzer's driver, so every build (g++ with
// ASan included) runs the fuzz entry points for a fixed number of iterations.
// Usage: prog [-runs=N] [-seed=S] [seed files or folders...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Run(const std::vector<uint8_t>& input) {
  // A copy of exactly the input's size, so a read past the end is caught by ASan.
  std::unique_ptr<uint8_t[]> buf(new uint8_t[input.size() ? input.size() : 1]);
  if (!input.empty()) std::memcpy(buf.get(), input.data(), input.size());
  LLVMFuzzerTestOneInput(buf.get(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 20000;
  unsigned seed = 12345;
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-runs=", 0) == 0) {
      runs = std::strtol(a.c_str() + 6, nullptr, 10);
    } else if (a.rfind("-seed=", 0) == 0) {
      seed = static_cast<unsigned>(std::strtoul(a.c_str() + 6, nullptr, 10));
    } else if (a.size() && a[0] == '-') {
      continue;  // other libFuzzer flags mean nothing here
    } else if (std::filesystem::is_directory(a)) {
      for (auto& e : std::filesystem::directory_iterator(a))
        if (e.is_regular_file()) corpus.push_back(ReadFile(e.path()));
    } else {
      corpus.push_back(ReadFile(a));
    }
  }
  for (auto& c : corpus) Run(c);
  std::mt19937 rng(seed);
  std::vector<uint8_t> input;
  for (long n = 0; n < runs; ++n) {
    if (!corpus.empty() && (rng() & 1)) {
      input = corpus[rng() % corpus.size()];
      int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        switch (rng() % 4) {
          case 0:  // flip a byte
            if (!input.empty()) input[rng() % input.size()] = static_cast<uint8_t>(rng());
            break;
          case 1:  // cut the tail
            if (!input.empty()) input.resize(rng() % input.size());
            break;
          case 2:  // insert a byte
            input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : rng() % (input.size() + 1)),
                         static_cast<uint8_t>(rng()));
            break;
          default:  // set a boundary value
            if (!input.empty()) input[rng() % input.size()] = (rng() & 1) ? 0xFF : 0x00;
        }
      }
    } else {
      input.resize(rng() % 1600);
      for (auto& b : input) b = static_cast<uint8_t>(rng());
    }
    Run(input);
  }
  std::printf("fuzz: %ld runs done\n", runs);
  return 0;
}
