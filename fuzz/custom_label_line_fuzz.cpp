// custom_label_line_fuzz.cpp - The custom label line parser
// (GetLabel_name_id) on any text, with buffers of exactly the documented
// sizes so that a write past them is caught; what it returns must be what
// ReadLabelLine() finds in the same text under the list's rules.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "customtape.h"
#include "label_id.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto text = std::make_unique<char[]>(size + 1);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  constexpr std::size_t kNameSize = kListRules.maxNameLength + 1;
  auto name = std::make_unique<char[]>(kNameSize);
  auto id = std::make_unique<char[]>(kLabelIdBufferSize);
  int found = GetLabel_name_id(text.get(), name.get(), id.get());
  if (found < -1 || found > 1) std::abort();
  if (found == 1 && (std::strlen(id.get()) != 15 || std::strlen(name.get()) >= kNameSize))
    std::abort();

  // The list's reader on the text up to its first zero byte.
  const std::size_t length = std::strlen(text.get());
  LabelFields fields{};
  int read = ReadLabelLine(text.get(), length, kListRules, &fields);
  if (read != found) std::abort();
  if (found != 1) return 0;
  if (std::memcmp(id.get(), fields.identifier, kLabelIdLength) != 0 ||
      std::strlen(name.get()) != fields.nameLength ||
      std::memcmp(name.get(), fields.name, fields.nameLength) != 0)
    std::abort();
  // The identifier is the text's first magic, and "/" stands behind it.
  if (fields.identifier != FindLabelMagicIn(text.get(), length) ||
      fields.identifier + kLabelIdLength >= text.get() + length ||
      fields.identifier[kLabelIdLength] != '/')
    std::abort();
  return 0;
}
