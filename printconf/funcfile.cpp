// funcfile.cpp - Loading the model's function file.
//
// The function file says which items of each selection setting the model
// allows and the range of each numeric setting (in its [SelectionItem]
// section), and lists the model's custom label formats (custom label lines
// anywhere in the file). Nothing in it is ever refused: lines that do not
// parse are passed over.
//
// The file is cut into the same pieces that ReadLine() gives: a line of up
// to 1023 bytes, its line feed dropped, or the next 1023 bytes of a longer
// one. A regular file is mapped (guarded against shrinking under the
// mapping), and the custom label list points into the mapping instead of
// copying its formats; any other stream is read in large blocks. A file of
// many custom labels is mostly lines outside the selection section, so those
// are passed over after a glance at their first character, and the formats
// are staged and added to the list at the end in one go.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "customtape.h"
#include "debugtool.h"
#include "file_util.h"
#include "label_id.h"
#include "labelstream.h"
#include "mapped_file.h"
#include "vofiletool.h"
#include "voprintconf.h"

namespace {

// 'ReadBound()' - A range bound read as a signed decimal, kept to 32 bits.
std::int32_t ReadBound(const char *pszText) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(std::strtoll(pszText, nullptr, 10)));
}

// 'CopySpan()' - Copy [begin, end) into a value buffer with a terminator.
void CopySpan(char *pszBuf, const char *begin, const char *end) {
  std::size_t length = static_cast<std::size_t>(end - begin);
  if (length > kValueBufferSize - 1) length = kValueBufferSize - 1;
  std::memcpy(pszBuf, begin, length);
  pszBuf[length] = '\0';
}

// 'EntrySelectList()' - Enable the items of a selection row named in a
// list value "{a,b,c}". Names match the rows' command texts exactly.
void EntrySelectList(int nIndex, const char *pszValue) {
  ParamEntry &row = g_rcInfo.pParams[nIndex];
  const char *item = pszValue + 1;
  for (;;) {
    const char *separator = std::strchr(item, ',');
    if (separator == nullptr) separator = std::strchr(item, '}');
    if (separator == nullptr) return;

    std::size_t length = static_cast<std::size_t>(separator - item);
    for (int i = 0; i < row.nItemCount && i < kMaxParamItems; ++i) {
      const char *command = row.ppszCmdItem[i];
      if (std::strncmp(command, item, length) == 0 && command[length] == '\0') {
        row.nEnable[i] = 1;
        break;
      }
    }
    if (*separator == '}') return;
    item = separator + 1;
  }
}

// 'EntrySelectRange()' - Set the bounds of a numeric row from a range value
// "{"low~high"}"; the bounds may come in either order.
void EntrySelectRange(int nIndex, const char *pszValue) {
  const char *tilde = std::strchr(pszValue + 1, '~');
  const char *quote = tilde != nullptr ? std::strchr(tilde + 1, '"') : nullptr;
  if (tilde == nullptr || pszValue[1] != '"' || quote == nullptr) {
    VO_TRACE("EntrySelectRange error: ([0]=%c) (~=%d) (\"=%d)\n", pszValue[1],
             tilde != nullptr, quote != nullptr);
    return;
  }

  char low[kValueBufferSize];
  char high[kValueBufferSize];
  CopySpan(low, pszValue + 2, tilde);
  CopySpan(high, tilde + 1, quote);
  VO_TRACE("EntrySelectRange: Min(%s) Max(%s)\n", low, high);

  std::int32_t a = ReadBound(low);
  std::int32_t b = ReadBound(high);
  ParamEntry &row = g_rcInfo.pParams[nIndex];
  row.nMax = static_cast<std::int16_t>(static_cast<std::uint16_t>(a > b ? a : b));
  row.nMin = static_cast<std::int16_t>(static_cast<std::uint16_t>(a > b ? b : a));
}

// Bytes read from the file at a time.
constexpr std::size_t kReadBlockSize = 64 * 1024;

// Whether every line goes to the trace (which shows it blank-free).
#ifdef VO_TRACE_LOG
constexpr bool kTraceLines = true;
#else
constexpr bool kTraceLines = false;
#endif

// The function file, cut into ReadLine()'s pieces from large blocks.
class PieceReader {
 public:
  explicit PieceReader(std::FILE *fp) : fp_(fp) {}

  // 'Next()' - The next piece: at most kLineBufferSize - 1 bytes, up to and
  // without its line feed, left in the block (valid until the next call).
  // False at the end of the file, or at a read error (the stream's error
  // flag then tells).
  bool Next(const char **ppPiece, std::size_t *pnLength) {
    if (end_ - begin_ < kLineBufferSize - 1 && !atEnd_ && !Refill()) return false;
    if (begin_ == end_) return false;

    std::size_t available = end_ - begin_;
    if (available > kLineBufferSize - 1) available = kLineBufferSize - 1;
    const char *start = block_ + begin_;
    const auto *newline = static_cast<const char *>(std::memchr(start, '\n', available));
    std::size_t length =
        newline != nullptr ? static_cast<std::size_t>(newline - start) : available;
    begin_ += newline != nullptr ? length + 1 : length;
    *ppPiece = start;
    *pnLength = length;
    return true;
  }

 private:
  // 'Refill()' - Move the unread bytes to the front and read behind them
  // until the block is full or the file ends. False at a read error.
  bool Refill() {
    std::memmove(block_, block_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < sizeof block_) {
      std::size_t n = std::fread(block_ + end_, 1, sizeof block_ - end_, fp_);
      end_ += n;
      if (n == 0) {
        if (std::ferror(fp_)) return false;
        atEnd_ = true;
        break;
      }
    }
    return true;
  }

  std::FILE *fp_;
  char block_[kReadBlockSize];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
};

// 'OpensSection()' - Whether a line can change the section state while the
// section is closed: only a line whose first character, blanks and tabs
// aside, is "[" can.
bool OpensSection(const char *pLine, std::size_t nLength) {
  std::size_t i = 0;
  while (i < nLength && (pLine[i] == ' ' || pLine[i] == '\t')) ++i;
  return i < nLength && pLine[i] == '[';
}

// How a piece's custom label is taken.
enum class LabelUse {
  kCopy,   // staged with copies of its texts
  kPoint,  // staged as a place in the list's mapped text
  kNote,   // noted for the listing (the list is deferred)
};

// 'LoadPiece()' - Take one piece of the function file, of which text
// searches see nVisible bytes: its custom label, and its setting when it
// belongs to the selection section.
void LoadPiece(const char *piece, std::size_t nVisible, LabelUse use, bool *pSectionOpen) {
  // Custom label lines count wherever they stand, even behind a "#".
  LabelFields fields;
  if (FindPieceLabel(piece, nVisible, &fields) == 1) {
    if (use == LabelUse::kNote)
      NoteDeferredLabel(fields);
    else if (use == LabelUse::kPoint)
      StageMappedTape(&g_tapelist, fields.identifier, kLabelIdLength, fields.name,
                      fields.nameLength);
    else
      StageTape(&g_tapelist, fields.name, fields.nameLength, fields.identifier,
                kLabelIdLength);
  }

  if (!kTraceLines && !*pSectionOpen && !OpensSection(piece, nVisible)) return;
  char line[kLineBufferSize];
  char value[kValueBufferSize];
  std::memcpy(line, piece, nVisible);
  line[nVisible] = '\0';
  EraseSpace(line);
  VO_TRACE("get line (%s)\n", line);
  if (line[0] == '\0' || line[0] == '#') return;

  if (line[0] == '[' || !*pSectionOpen) {
    *pSectionOpen = std::strcmp(line, "[SelectionItem]") == 0;
    if (*pSectionOpen) VO_TRACE("Section OK :%s\n", line);
    return;
  }

  int index = ParamSearch(line, value);
  int kind = GetParamType(index, &g_rcInfo);
  if (kind == PARAM_TYPE_SELECT && value[0] == '{') {
    EntrySelectList(index, value);
  } else if (kind == PARAM_TYPE_NUMERIC) {
    VO_TRACE("EntrySelectRange: index(%d) param(%s)\n", index, value);
    if (value[0] == '{') EntrySelectRange(index, value);
  }
}

// 'MapFuncFile()' - Map the function file as the list's text when that can
// be done: a regular file, not empty, read from its start, and a list that
// holds nothing yet. Returns the mapping, or null (the file is then read).
const char *MapFuncFile(std::FILE *fp, const char *pszPath, std::size_t *pnSize) {
  int fd = VoStreamFd(fp);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      ::lseek(fd, 0, SEEK_CUR) != 0)  // the stream has read nothing yet
    return nullptr;
  auto size = static_cast<std::size_t>(st.st_size);
  const char *map = VoMapGuarded(fd, size, pszPath);
  if (map == nullptr) return nullptr;
  if (!AttachTapeText(&g_tapelist, map, size)) {
    VoUnmapGuarded(map, size);
    return nullptr;
  }
  *pnSize = size;
  return map;
}

}  // namespace

// 'LoadFuncFile()' - Read the function file into the table and the list.
void LoadFuncFile(std::FILE *fp, const char *pszPath) {
  VO_TRACE("LoadFuncFile: file(%s)\n", pszPath);

  bool sectionOpen = false;
  std::size_t size = 0;
  if (const char *map = MapFuncFile(fp, pszPath, &size)) {
    const bool deferred = TapeListMayBeDeferred();
    PieceScanner pieces(map, size);
    const char *piece;
    std::size_t length;
    std::size_t visible;
    while (pieces.Next(&piece, &length, &visible))
      LoadPiece(piece, visible, deferred ? LabelUse::kNote : LabelUse::kPoint, &sectionOpen);
    if (deferred) {
      FinishDeferredLabels();
      return;
    }
    // The pages read so far are given back; the list maps again the ones
    // it touches.
    VoReleaseMappedPages(map, 0, size);
  } else {
    PieceReader reader(fp);
    const char *piece;
    std::size_t length;
    while (reader.Next(&piece, &length)) {
      // Text searches see the piece up to its first zero byte.
      std::size_t visible = length;
      if (const void *zero = std::memchr(piece, '\0', length))
        visible = static_cast<std::size_t>(static_cast<const char *>(zero) - piece);
      LoadPiece(piece, visible, LabelUse::kCopy, &sectionOpen);
    }
  }
  AddStagedTapes(&g_tapelist);
}
