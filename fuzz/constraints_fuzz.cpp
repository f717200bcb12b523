// constraints_fuzz.cpp - The page constraint writer (SetConstraints): the
// input's first eight bytes are the size, the rest the page size name.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static std::FILE *sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) std::abort();
  std::int64_t pageSize = 0;
  std::size_t head = size < sizeof pageSize ? size : sizeof pageSize;
  std::memcpy(&pageSize, data, head);
  std::string name(reinterpret_cast<const char *>(data) + head, size - head);
  if (SetConstraints(sink, name.c_str(), pageSize) != 0) std::abort();
  return 0;
}
