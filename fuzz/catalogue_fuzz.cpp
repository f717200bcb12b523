// catalogue_fuzz.cpp - The label catalogue writer (List_Lable) on any
// page-description file.

#include <cstdint>
#include <string>

#include "catalogue.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string path = fuzz::ScratchPath("catalogue.ppd");
  if (!fuzz::WriteFile(path, data, size)) return 0;
  List_Lable(path.c_str());
  return 0;
}
