// options_fuzz.cpp - The option pairs (ApplyCommandParameters): the input,
// split at its zero bytes, is the command line after "-P <printer>"; the
// sample model's function and settings files are loaded first, and an
// accepted command line is saved.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "options.h"
#include "rcfile.h"
#include "voparams.h"

namespace {
constexpr std::size_t kMaxArgs = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::LoadSampleFunc();
  static const std::string path = fuzz::ScratchPath("options-rc");
  if (!fuzz::WriteFile(path, fuzz::SampleRc())) return 0;
  if (LoadRcFile(path.c_str(), &g_rcInfo) != 0) return 0;
  ResolveCustomMedia();

  std::vector<std::string> args = {"voprintconf_xj252mk", "-P", "shelf"};
  std::string current;
  for (std::size_t i = 0; i < size && args.size() < kMaxArgs; ++i) {
    if (data[i] == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (args.size() < kMaxArgs) args.push_back(current);
  if (args.size() % 2 == 0) args.pop_back();  // the driver only passes option/value pairs
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  if (ApplyCommandParameters(static_cast<int>(args.size()), argv.data()) == 0)
    SaveRcFile(path.c_str());
  return 0;
}
