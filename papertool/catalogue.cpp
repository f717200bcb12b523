// catalogue.cpp - The label catalogue and the page constraint lines, written
// for page-description files whose "*PageSize" entries name custom label
// formats by their identifiers.

#include <cerrno>
#include <cstring>
#include <string>

#include "file_util.h"
#include "label_id.h"
#include "line_io.h"
#include "paper_size_tool.h"

namespace {

constexpr char kPageSizeKeyword[] = "*PageSize";
constexpr std::size_t kPageSizeKeywordLength = sizeof kPageSizeKeyword - 1;
constexpr std::size_t kCatalogueNameMax = 99;  // bytes of a catalogued name
constexpr std::int64_t kMinMargin = 3;         // margins constrained: 3..30
constexpr std::int64_t kMaxMargin = 30;

// 'WriteFormatted()' - Format one line in a 1024-byte buffer and write it
// whole; false when it would not fit.
template <typename... Args>
bool WriteFormatted(std::FILE *stream, const char *pszFormat, Args... args) {
  char line[kLineChunkSize];
  int n = std::snprintf(line, sizeof line, pszFormat, args...);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof line) return false;
  fwrite_line_string(line, n, stream);
  return true;
}

}  // namespace

// 'List_Lable()' - Write the label catalogue of a page-description file.
int List_Lable(const char *pszPath) {
  char listPath[kLineChunkSize];
  int n = std::snprintf(listPath, sizeof listPath, "%s.list", pszPath);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof listPath) {
    errno = ENAMETOOLONG;
    return -1;
  }
  UniqueFile in(VoOpenRead(pszPath));
  if (!in) return -1;
  UniqueFile list(std::fopen(listPath, "we"));
  if (!list) return -1;

  int count = 0;
  std::string line;
  while (ReadWholeLine(line, in.get())) {
    const char *text = line.c_str();  // searches stop at a zero byte
    if (std::strncmp(text, kPageSizeKeyword, kPageSizeKeywordLength) != 0) continue;
    const char *magic = FindLabelMagic(text);
    if (magic == nullptr) continue;

    // Length, width and height must be hexadecimal digits, and the name must
    // fit the catalogue's name buffer; other lines are passed over.
    long length = 0, width = 0, height = 0;
    if (ReadHexField(magic + kLabelLengthOffset, 2, &length) != 0 ||
        ReadHexField(magic + kLabelWidthOffset, 2, &width) != 0 ||
        ReadHexField(magic + kLabelHeightOffset, 3, &height) != 0 ||
        static_cast<std::size_t>(length) > kCatalogueNameMax)
      continue;

    // The character at offset 15 is not examined.
    std::size_t nameLength = 0;
    const char *namePtr = LabelLineName(magic, static_cast<std::size_t>(length), &nameLength);
    std::string name(namePtr, nameLength);

    WriteFormatted(list.get(), "%s\n", name.c_str());
    WriteFormatted(list.get(), "%d\n", static_cast<int>(width));
    WriteFormatted(list.get(), "%d\n", static_cast<int>(height));
    ++count;
  }
  bool readFailed = std::ferror(in.get()) != 0;
  if (list.close() != 0 || readFailed) return -1;
  return count;
}

// 'SetConstraints()' - Write the margins that cannot go with a page size.
int SetConstraints(std::FILE *stream, const char *pszPageSizeName, std::int64_t nSize) {
  // A name that makes even the longest line exceed 1023 bytes writes nothing.
  char probe[kLineChunkSize];
  int n = std::snprintf(probe, sizeof probe, "*UIConstraints:\t*VoMargin %d\t*PageSize %s\n",
                        static_cast<int>(kMaxMargin), pszPageSizeName);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof probe) return 0;

  // Half the size, rounded up for sizes of 0 or more; never below 3. The
  // arithmetic is done in double so that no size overflows.
  double half = (static_cast<double>(nSize) + 1.0) * 0.5;
  std::int64_t first = kMinMargin;
  if (half >= static_cast<double>(kMaxMargin + 1))
    first = kMaxMargin + 1;
  else if (half >= static_cast<double>(kMinMargin))
    first = static_cast<std::int64_t>(half);

  for (std::int64_t margin = first; margin <= kMaxMargin; ++margin)
    WriteFormatted(stream, "*UIConstraints:\t*VoMargin %d\t*PageSize %s\n",
                   static_cast<int>(margin), pszPageSizeName);
  return 0;
}
