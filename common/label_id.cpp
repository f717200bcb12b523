// label_id.cpp - Making custom label identifiers and reading their fields.

#include "label_id.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>

int MakeLabelId(char *pszBuf, std::size_t nSize, std::size_t nNameLength, std::int64_t nWidth,
                std::int64_t nHeight, std::int64_t nSeconds, std::int64_t nMicroseconds) {
  if (pszBuf == nullptr || nSize < kLabelIdBufferSize) return -1;
  if (nNameLength > 0xFF || nWidth < 0 || nWidth > kLabelMaxWidth) return -1;

  // Every field but the width is masked to its own width.
  unsigned length = static_cast<unsigned>(nNameLength);
  unsigned width = static_cast<unsigned>(nWidth);
  unsigned height = static_cast<unsigned>(static_cast<std::uint64_t>(nHeight) & 0xFFF);
  unsigned seconds = static_cast<unsigned>(static_cast<std::uint64_t>(nSeconds) & 0xF);
  unsigned micros = static_cast<unsigned>(static_cast<std::uint64_t>(nMicroseconds) & 0xFFFF);

  int n = std::snprintf(pszBuf, nSize, "%s%02X%02X%03X%01X%04X", kLabelMagic, length, width,
                        height, seconds, micros);
  return n == static_cast<int>(kLabelIdLength) ? 0 : -1;
}

int MakeLabelIdNow(char *pszBuf, std::size_t nSize, std::size_t nNameLength,
                   std::int64_t nWidth, std::int64_t nHeight) {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  return MakeLabelId(pszBuf, nSize, nNameLength, nWidth, nHeight, now.tv_sec, now.tv_usec);
}

const char *FindLabelMagicIn(const char *pText, std::size_t nLength) {
  if (nLength >= kLabelMagicLength && std::memcmp(pText, kLabelMagic, kLabelMagicLength) == 0)
    return pText;
  return static_cast<const char *>(::memmem(pText, nLength, kLabelMagic, kLabelMagicLength));
}

bool IsLabelIdShape(const char *p, std::size_t nLength) {
  if (nLength < kLabelIdLength || std::memcmp(p, kLabelMagic, kLabelMagicLength) != 0)
    return false;
  for (std::size_t i = kLabelMagicLength; i < kLabelIdLength; ++i) {
    if (!((p[i] >= '0' && p[i] <= '9') || (p[i] >= 'A' && p[i] <= 'F'))) return false;
  }
  return true;
}

namespace {

// 'ReadField()' - ReadHexField() of a field that must lie within the nAvailable
// bytes from the magic.
bool ReadField(const char *pMagic, std::size_t nAvailable, std::size_t nOffset, int nDigits,
               long *pnValue) {
  return nOffset + static_cast<std::size_t>(nDigits) <= nAvailable &&
         ReadHexField(pMagic + nOffset, nDigits, pnValue) == 0;
}

}  // namespace

int ReadLabelLine(const char *pText, std::size_t nLength, const LabelLineRules &rules,
                  LabelFields *pFields) {
  if (nLength == 0) return -1;
  const char *magic = FindLabelMagicIn(pText, nLength);
  if (magic == nullptr) return 0;
  std::size_t available = nLength - static_cast<std::size_t>(magic - pText);

  if (rules.wholeIdentifier &&
      (available < kLabelIdLength || std::memchr(magic, '\n', kLabelIdLength) != nullptr))
    return 0;
  if (rules.slashRequired && (available <= kLabelIdLength || magic[kLabelIdLength] != '/'))
    return 0;
  long length = 0;
  if (!ReadField(magic, available, kLabelLengthOffset, 2, &length) ||
      length > rules.maxNameLength)
    return 0;
  pFields->width = 0;
  pFields->height = 0;
  if (rules.sizeFields &&
      (!ReadField(magic, available, kLabelWidthOffset, 2, &pFields->width) ||
       !ReadField(magic, available, kLabelHeightOffset, 3, &pFields->height)))
    return 0;

  // The name starts at offset 16, or where the line ends before that; it is
  // cut to the recorded length, or ends with the line first. Only the bytes
  // up to the end of the name can hold the line's end.
  auto wanted = static_cast<std::size_t>(length);
  std::size_t span = kLabelNameOffset + wanted;
  if (span > available) span = available;
  const void *newline = std::memchr(magic, '\n', span);
  std::size_t lineLength =
      newline != nullptr ? static_cast<std::size_t>(static_cast<const char *>(newline) - magic)
                         : available;
  std::size_t start = lineLength < kLabelNameOffset ? lineLength : kLabelNameOffset;
  std::size_t room = lineLength - start;
  pFields->identifier = magic;
  pFields->name = magic + start;
  pFields->nameLength = wanted < room ? wanted : room;
  return 1;
}

int ReadHexField(const char *p, int nDigits, long *pnValue) {
  long value = 0;
  for (int i = 0; i < nDigits; ++i) {
    char c = p[i];  // stops at the terminator, which is no digit
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return -1;
    value = value * 16 + digit;
  }
  *pnValue = value;
  return 0;
}
