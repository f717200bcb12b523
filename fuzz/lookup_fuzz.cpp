// lookup_fuzz.cpp - Finding a format by name (Lookup_Lable): the input's
// first line is the name, the rest the file searched; the identifier buffer
// has exactly its documented 16 bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "label_edit.h"
#include "label_id.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  const void *newline = std::memchr(text, '\n', size);
  std::size_t nameLength =
      newline != nullptr ? static_cast<const char *>(newline) - text : size;
  std::string name(text, nameLength);
  name = name.c_str();  // a name ends at its first zero byte
  std::size_t rest = nameLength < size ? nameLength + 1 : size;

  static const std::string path = fuzz::ScratchPath("lookup");
  if (!fuzz::WriteFile(path, data + rest, size - rest)) return 0;
  auto id = std::make_unique<char[]>(kLabelIdBufferSize);
  std::memcpy(id.get(), "untouched", 10);
  int found = Lookup_Lable(path.c_str(), name.c_str(), id.get());
  if (found == 1 && std::strlen(id.get()) != kLabelIdLength) std::abort();
  if (found == 0 && std::strcmp(id.get(), "untouched") != 0) std::abort();
  return 0;
}
