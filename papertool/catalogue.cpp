// catalogue.cpp - The label catalogue and the page constraint lines, written
// for page-description files whose "*PageSize" entries name custom label
// formats by their identifiers.

#include "catalogue.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "file_read.h"
#include "file_util.h"
#include "label_id.h"
#include "line_io.h"
#include "line_piece.h"

namespace {

constexpr char kPageSizeKeyword[] = "*PageSize";
constexpr std::int64_t kMinMargin = 3;  // margins constrained: 3..30
constexpr std::int64_t kMaxMargin = 30;

// 'FormatLine()' - Format one line in a 1024-byte buffer; its length, or -1
// when it would not fit.
template <typename... Args>
int FormatLine(char (&line)[kLineBufferSize], const char *pszFormat, Args... args) {
  int n = std::snprintf(line, sizeof line, pszFormat, args...);
  return n >= 0 && static_cast<std::size_t>(n) < sizeof line ? n : -1;
}

// 'WriteFormatted()' - Format one line and write it whole to a stream;
// false when it would not fit.
template <typename... Args>
bool WriteFormatted(std::FILE *stream, const char *pszFormat, Args... args) {
  char line[kLineBufferSize];
  int n = FormatLine(line, pszFormat, args...);
  if (n < 0) return false;
  fwrite_line_string(line, n, stream);
  return true;
}

// 'PutFormatted()' - Format one line and write it whole to a new copy.
template <typename... Args>
void PutFormatted(AtomicFile *pCopy, const char *pszFormat, Args... args) {
  char line[kLineBufferSize];
  int n = FormatLine(line, pszFormat, args...);
  if (n >= 0) pCopy->Write(line, static_cast<std::size_t>(n));
}

}  // namespace

int List_Lable(const char *pszPath) {
  char listPath[kLineBufferSize];
  int n = std::snprintf(listPath, sizeof listPath, "%s.list", pszPath);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof listPath) {
    errno = ENAMETOOLONG;
    return -1;
  }
  UniqueFd in(VoOpenRegular(pszPath));
  if (!in.valid()) return -1;
  AtomicFile list;
  // The catalogue is no data file of a model: the umask decides its mode.
  AtomicFile::Result made = list.Create(listPath, {.mode = CopyMode::kUmask});
  if (!made.ok()) {
    errno = made.error;
    return -1;
  }

  int count = 0;
  LineReader reader(in.get());
  std::string_view line;
  while (fread_line_string(&line, &reader) > 0) {
    // Searches stop at a zero byte.
    std::string_view text(line.data(), VisibleLength(line.data(), line.size()));
    if (!text.starts_with(kPageSizeKeyword)) continue;
    LabelFields fields;
    if (ReadLabelLine(text.data(), text.size(), kCatalogueRules, &fields) != 1) continue;

    std::string name(fields.name, fields.nameLength);
    PutFormatted(&list, "%s\n", name.c_str());
    PutFormatted(&list, "%d\n", static_cast<int>(fields.width));
    PutFormatted(&list, "%d\n", static_cast<int>(fields.height));
    ++count;
  }
  if (reader.error() != 0) {
    errno = reader.error();
    return -1;
  }
  AtomicFile::Result committed = list.Commit();
  errno = committed.error;
  return committed.ok() ? count : -1;
}

int SetConstraints(std::FILE *stream, const char *pszPageSizeName, std::int64_t nSize) {
  // A name that makes even the longest line exceed 1023 bytes writes nothing.
  char probe[kLineBufferSize];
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
