// rcfile_fuzz.cpp - The settings-file loader (LoadRcFile) on any bytes,
// against the sample model's function file, then the custom media
// resolution and, when the load succeeded, the save that writes it back.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "rcfile.h"
#include "voparams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::LoadSampleFunc();
  static const std::string path = fuzz::ScratchPath("rc");
  if (!fuzz::WriteFile(path, data, size)) return 0;
  int result = LoadRcFile(path.c_str(), &g_rcInfo);
  ResolveCustomMedia();
  if (result == 0) SaveRcFile(path.c_str());
  return 0;
}
