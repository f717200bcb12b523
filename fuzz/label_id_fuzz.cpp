// label_id_fuzz.cpp - The identifier readers (FindLabelMagic, ReadHexField,
// LabelLineName) on any text: the first byte is the name length asked for,
// the rest the text, copied to a buffer that ends at its terminator so that
// a read past it is caught.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "label_id.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t askLength = data[0];
  auto text = std::make_unique<char[]>(size);
  std::memcpy(text.get(), data + 1, size - 1);
  text[size - 1] = '\0';
  const char *end = text.get() + std::strlen(text.get());

  // Hexadecimal fields of every width at every place stop at the terminator.
  for (const char *p = text.get(); p <= end; ++p) {
    for (int digits = 1; digits <= 4; ++digits) {
      long value = -1;
      if (ReadHexField(p, digits, &value) == 0 && (value < 0 || value >= (1L << (4 * digits))))
        std::abort();
    }
  }

  const char *magic = FindLabelMagic(text.get());
  if (magic == nullptr) return 0;
  if (magic < text.get() || magic + kLabelMagicLength > end ||
      std::strncmp(magic, kLabelMagic, kLabelMagicLength) != 0)
    std::abort();
  std::size_t found = 0;
  const char *name = LabelLineName(magic, askLength, &found);
  if (found > askLength || name < magic || name + found > end) std::abort();
  return 0;
}
