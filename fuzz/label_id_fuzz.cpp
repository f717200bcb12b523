// label_id_fuzz.cpp - The identifier readers (ReadHexField, ReadLabelLine
// under each reader's rules) on any text. ReadHexField gets the text with a
// terminator; ReadLabelLine gets it in a buffer of exactly its length, with
// no terminator, so that a read past it is caught.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "label_id.h"

namespace {

// 'CheckRules()' - ReadLabelLine() under one set of rules against what the
// rules say: a text holds a custom label when its first magic is followed
// by a readable recorded length within the rules' maximum and the rules'
// demands on the identifier, the "/" and the size fields hold; the name
// then starts behind the identifier and its "/" (or where the line ends
// first), lies within the text and is cut to the recorded length or the
// line's end.
void CheckRules(const char *text, std::size_t size, const LabelLineRules &rules) {
  LabelFields fields{};
  int result = ReadLabelLine(text, size, rules, &fields);
  if (size == 0) {
    if (result != -1) std::abort();
    return;
  }
  const char *magic =
      static_cast<const char *>(::memmem(text, size, kLabelMagic, kLabelMagicLength));
  if (FindLabelMagicIn(text, size) != magic) std::abort();
  if (magic == nullptr) {
    if (result != 0) std::abort();
    return;
  }

  const char *end = text + size;
  const auto reaches = [&](const char *limit, std::size_t n) {
    return limit - magic >= static_cast<std::ptrdiff_t>(n);
  };
  // Where the line ends: its first line feed, or the end of the text.
  const void *newline = std::memchr(magic, '\n', static_cast<std::size_t>(end - magic));
  const char *lineEnd = newline != nullptr ? static_cast<const char *>(newline) : end;

  long recorded = -1;
  long width = 0;
  long height = 0;
  bool expected = reaches(end, kLabelLengthOffset + 2) &&
                  ReadHexField(magic + kLabelLengthOffset, 2, &recorded) == 0 &&
                  recorded <= rules.maxNameLength;
  // The "/" is looked for at its place whether or not the line ended before
  // it (the list's callers hand over pieces that hold no line feed).
  if (rules.slashRequired)
    expected = expected && reaches(end, kLabelIdLength + 1) && magic[kLabelIdLength] == '/';
  if (rules.wholeIdentifier) expected = expected && reaches(lineEnd, kLabelIdLength);
  if (rules.sizeFields)
    expected = expected && reaches(end, kLabelHeightOffset + 3) &&
               ReadHexField(magic + kLabelWidthOffset, 2, &width) == 0 &&
               ReadHexField(magic + kLabelHeightOffset, 3, &height) == 0;
  if (result != (expected ? 1 : 0)) std::abort();
  if (result == 0) return;

  const char *nameStart =
      reaches(lineEnd, kLabelNameOffset) ? magic + kLabelNameOffset : lineEnd;
  std::size_t room = static_cast<std::size_t>(lineEnd - nameStart);
  std::size_t nameLength =
      static_cast<std::size_t>(recorded) < room ? static_cast<std::size_t>(recorded) : room;
  if (fields.identifier != magic || fields.name != nameStart ||
      fields.nameLength != nameLength)
    std::abort();
  if (fields.name < text || fields.name + fields.nameLength > end ||
      static_cast<long>(fields.nameLength) > rules.maxNameLength)
    std::abort();
  if (rules.sizeFields && (fields.width != width || fields.height != height)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Hexadecimal fields of every width at every place stop at the terminator.
  {
    auto text = std::make_unique<char[]>(size + 1);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    const char *end = text.get() + std::strlen(text.get());
    for (const char *p = text.get(); p <= end; ++p) {
      for (int digits = 1; digits <= 4; ++digits) {
        long value = -1;
        if (ReadHexField(p, digits, &value) == 0 &&
            (p + digits > end || value < 0 || value >= (1L << (4 * digits))))
          std::abort();
      }
    }
  }

  // The line readers on the bytes as they are, zero bytes included (the
  // callers cut the text at its first zero byte; the reader must not care).
  auto exact = std::make_unique<char[]>(size);
  std::memcpy(exact.get(), data, size);
  CheckRules(exact.get(), size, kListRules);
  CheckRules(exact.get(), size, kLookupRules);
  CheckRules(exact.get(), size, kCatalogueRules);
  return 0;
}
