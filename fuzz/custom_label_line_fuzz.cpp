// custom_label_line_fuzz.cpp - The custom label line parser
// (GetLabel_name_id) on any text, with buffers of exactly the documented
// sizes so that a write past them is caught.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "customtape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto text = std::make_unique<char[]>(size + 1);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  auto name = std::make_unique<char[]>(kLabelNameScratch);
  auto id = std::make_unique<char[]>(kLabelIdScratch);
  int found = GetLabel_name_id(text.get(), name.get(), id.get());
  if (found == 1 &&
      (std::strlen(id.get()) != 15 || std::strlen(name.get()) >= kLabelNameScratch))
    std::abort();
  if (found < -1 || found > 1) std::abort();
  return 0;
}
