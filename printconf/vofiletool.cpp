// vofiletool.cpp - The parameter table operations, the line procedures and
// the settings file's load and save.
//
// The settings file is rewritten through a ".old" backup: the backup is made
// as a second name of the current file, the new content is written to a
// temporary file beside it, given mode 0666 and synced, and renamed over the
// file in one step before the backup is removed. The file under its own name
// therefore always holds either the old or the new complete settings.
//
// The temporary file has one fixed hidden name per settings file, so that
// one left behind by a killed run is removed by the next save instead of
// piling up, and a length that does not depend on the settings file's name,
// so that every name whose ".old" name fits the file system can be saved.

#include "vofiletool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "customtape.h"
#include "debugtool.h"
#include "file_util.h"
#include "voerror.h"

// A broken caller contract stops the process, in every build type.
#define VO_ASSERT(cond)                                                                      \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      std::fprintf(stderr, "vofiletool: %s:%d: assertion '%s' failed\n", __FILE__, __LINE__, \
                   #cond);                                                                   \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

namespace {

// Kind of each row by position.
const int tblParamTypes[kParamCount] = {
    PARAM_TYPE_NUMERIC, PARAM_TYPE_FIXED,  PARAM_TYPE_NUMERIC, PARAM_TYPE_SELECT,
    PARAM_TYPE_SELECT,  PARAM_TYPE_SELECT, PARAM_TYPE_NUMERIC, PARAM_TYPE_NUMERIC,
    PARAM_TYPE_SELECT,  PARAM_TYPE_SELECT, PARAM_TYPE_SELECT,  PARAM_TYPE_SELECT,
    PARAM_TYPE_NUMERIC, PARAM_TYPE_SELECT, PARAM_TYPE_SELECT,
};

// 'ReadDecimal()' - A base-10 reading in the manner of strtol, low 32 bits.
std::int32_t ReadDecimal(const char *pszText) {
  long long value = std::strtoll(pszText, nullptr, 10);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// 'RowCount()' - Rows of a record that the table operations look at.
int RowCount(const RcInfo *pRcInfo) {
  return pRcInfo->nParamCount < kParamCount ? pRcInfo->nParamCount : kParamCount;
}

}  // namespace

// 'CommandSearch()' - Row whose command-line option equals the text.
int CommandSearch(const char *pszOption) {
  if (g_rcInfo.pParams == nullptr) return -1;
  for (int i = 0; i < g_rcInfo.nParamCount; ++i) {
    const char *command = g_rcInfo.pParams[i].pszCommand;
    if (command != nullptr && std::strcmp(command, pszOption) == 0) return i;
  }
  return -1;
}

// 'ParamSearch()' - Split a line at its first "=" and find the key's row.
int ParamSearch(const char *pszLine, char *pszValue) {
  const char *equals = std::strchr(pszLine, '=');
  if (equals == nullptr) return -2;

  // The value buffer holds a whole line (1023 characters and a terminator).
  std::size_t valueLength = strnlen(equals + 1, kLineBufferSize - 1);
  std::memcpy(pszValue, equals + 1, valueLength);
  pszValue[valueLength] = '\0';

  std::size_t keyLength = static_cast<std::size_t>(equals - pszLine);
  for (int i = 0; g_rcInfo.pParams != nullptr && i < g_rcInfo.nParamCount; ++i) {
    const char *key = g_rcInfo.pParams[i].pszParam;
    if (key != nullptr && std::strncmp(key, pszLine, keyLength) == 0 && key[keyLength] == '\0')
      return i;
  }
  return -1;
}

// 'GetParamType()' - Kind of a row by its position.
int GetParamType(int nIndex, const RcInfo *pRcInfo) {
  VO_ASSERT(pRcInfo != nullptr);
  if (nIndex < 0 || nIndex >= pRcInfo->nParamCount || nIndex >= kParamCount)
    return PARAM_TYPE_INVALID;
  return tblParamTypes[nIndex];
}

// 'SetNumericalParam()' - Set a numeric row from a decimal text.
int SetNumericalParam(int nIndex, const char *pszText, RcInfo *pRcInfo, int nCheck) {
  VO_ASSERT(pRcInfo != nullptr);
  ParamEntry &row = pRcInfo->pParams[nIndex];
  std::int32_t value = ReadDecimal(pszText);
  // A checked value is compared whole: a reading beyond 32 bits (or beyond
  // 64, where it saturates) is out of range, not its low 32 bits.
  if (nCheck != 0) {
    errno = 0;
    long long whole = std::strtoll(pszText, nullptr, 10);
    if (errno == ERANGE || whole < row.nMin || whole > row.nMax) return -3;
  }
  row.nValue = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return 0;
}

// 'SetSelectionParam()' - Select the item whose command text is the text.
int SetSelectionParam(int nIndex, const char *pszText, RcInfo *pRcInfo, int nCheck) {
  VO_ASSERT(pRcInfo != nullptr);
  ParamEntry &row = pRcInfo->pParams[nIndex];
  if (row.nItemCount <= 0 || row.ppszCmdItem == nullptr) return -1;
  for (int i = 0; i < row.nItemCount && i < kMaxParamItems; ++i) {
    if (std::strcmp(row.ppszCmdItem[i], pszText) != 0) continue;
    if (nCheck != 0 && row.nEnable[i] != 1) {
      row.nSelected = -1;
      return -2;
    }
    row.nSelected = static_cast<std::int16_t>(i);
    return 0;
  }
  return -1;
}

// 'SetIndicatedCmdParam()' - Select an item under the model's enable flags.
int SetIndicatedCmdParam(int nIndex, const char *pszText, RcInfo *pRcInfo) {
  return SetSelectionParam(nIndex, pszText, pRcInfo, 1);
}

// 'GetParamItemValue()' - Text of a row's current setting.
int GetParamItemValue(int nIndex, const RcInfo *pRcInfo, char *pszBuf, std::size_t nSize) {
  VO_ASSERT(pRcInfo != nullptr);
  VO_ASSERT(pszBuf != nullptr);
  VO_ASSERT(nSize != 0);

  char number[16];
  const char *text = nullptr;
  switch (GetParamType(nIndex, pRcInfo)) {
    case PARAM_TYPE_SELECT:
    case PARAM_TYPE_FIXED: {
      const ParamEntry &row = pRcInfo->pParams[nIndex];
      if (row.ppszPrmItem == nullptr || row.nSelected < 0 || row.nSelected >= row.nItemCount)
        return -1;
      text = row.ppszPrmItem[row.nSelected];
      break;
    }
    case PARAM_TYPE_NUMERIC: {
      const ParamEntry &row = pRcInfo->pParams[nIndex];
      if (row.nMin > row.nMax || row.nValue < row.nMin || row.nValue > row.nMax) return -1;
      std::snprintf(number, sizeof number, "%d", row.nValue);
      text = number;
      break;
    }
    default:
      return -1;
  }

  // One byte of the buffer always stays free.
  if (std::strlen(text) + 1 >= nSize) {
    VO_TRACE("ERROR: Insufficient buffer size.\n");
    return -1;
  }
  std::memcpy(pszBuf, text, std::strlen(text) + 1);
  return 0;
}

// 'GetParamInnerValue()' - Inner value of a row's current setting.
//
// The fixed Language row answers like a selection row: its items carry inner
// values and its current item is as well defined as any other selection's.
int GetParamInnerValue(int nId, const RcInfo *pRcInfo) {
  VO_ASSERT(pRcInfo != nullptr);
  int kind = GetParamType(nId, pRcInfo);
  if (kind == PARAM_TYPE_INVALID) return -1;
  for (int i = 0; i < RowCount(pRcInfo); ++i) {
    const ParamEntry &row = pRcInfo->pParams[i];
    if (row.nIndex != nId) continue;
    if (kind == PARAM_TYPE_NUMERIC) return static_cast<std::uint16_t>(row.nValue);
    if (row.pnInnerVal != nullptr && row.nSelected >= 0 && row.nSelected < row.nItemCount)
      return row.pnInnerVal[row.nSelected];
  }
  return -1;
}

// 'IsItemHit()' - Whether a value is a member of a brace list.
int IsItemHit(int nKind, const char *pszValue, char *pszList) {
  if (pszValue == nullptr || pszList == nullptr) return 0;
  char *open = std::strchr(pszList, '{');
  char *close = std::strchr(pszList, '}');
  if (open == nullptr || close == nullptr || open > close) return 0;
  if (nKind != PARAM_TYPE_SELECT && nKind != PARAM_TYPE_FIXED && nKind != PARAM_TYPE_NUMERIC)
    return 0;

  std::size_t valueLength = std::strlen(pszValue);
  auto number = static_cast<std::int16_t>(ReadDecimal(pszValue));
  char *start = open + 1;
  for (;;) {
    // An item ends at the next ",", or at the first "}" when none follows.
    char *end = std::strchr(start, ',');
    if (end == nullptr) end = close;

    if (nKind == PARAM_TYPE_NUMERIC) {
      *end = '\0';
      char *tilde = std::strchr(start, '~');
      auto low = static_cast<std::int16_t>(ReadDecimal(start));
      auto high = low;
      if (tilde != nullptr) {
        *tilde = '\0';
        if (tilde[1] != '\0') {
          high = static_cast<std::int16_t>(ReadDecimal(tilde + 1));
          if (high < low) std::swap(low, high);
        }
      }
      if (number >= low && number <= high) return 1;
    } else if (static_cast<std::size_t>(end - start) == valueLength &&
               std::memcmp(start, pszValue, valueLength) == 0) {
      return 1;
    }
    if (end >= close) return 0;
    start = end + 1;
  }
}

// 'ReadLine()' - Read one line, its line feed turned into the terminator.
char *ReadLine(char *pszBuf, int nSize, std::FILE *fp) {
  if (std::fgets(pszBuf, nSize, fp) == nullptr) return nullptr;
  char *newline = std::strchr(pszBuf, '\n');
  if (newline != nullptr) *newline = '\0';
  return pszBuf;
}

// 'EraseSpace()' - Remove every blank and tab from a text in place.
char *EraseSpace(char *pszText) {
  char *out = pszText;
  for (const char *in = pszText; *in != '\0'; ++in) {
    if (*in != ' ' && *in != '\t') *out++ = *in;
  }
  *out = '\0';
  return pszText;
}

// 'LoadRcFile()' - Load the settings file into the settings record.
int LoadRcFile(const char *pszPath, RcInfo *pRcInfo) {
  UniqueFile file(VoOpenRead(pszPath));
  if (!file) return VoError(VO_ERR_OPEN_FILE, pszPath);

  bool headerSeen = false;
  char line[kLineBufferSize];
  char value[kValueBufferSize];
  while (ReadLine(line, sizeof line, file.get()) != nullptr) {
    EraseSpace(line);
    if (line[0] == '\0' || line[0] == '#') continue;

    if (line[0] == '[') {
      // One header per file, naming a section of 1 to 31 characters.
      const char *name = line + 1;
      std::size_t nameLength = std::strcspn(name, "]");
      if (headerSeen || nameLength == 0 || nameLength >= sizeof pRcInfo->szName)
        return VoError(VO_ERR_INVALID_PRINTER, nullptr);
      std::memcpy(pRcInfo->szName, name, nameLength);
      pRcInfo->szName[nameLength] = '\0';
      headerSeen = true;
      continue;
    }
    if (!headerSeen) return VoError(VO_ERR_INVALID_PRINTER, nullptr);

    int index = ParamSearch(line, value);
    if (IsNumericRow(index)) {
      SetNumericalParam(index, value, pRcInfo, 0);
    } else if (IsSelectRow(index)) {
      if (SetSelectionParam(index, value, pRcInfo, 0) == -1 && index == PARAM_ROW_MEDIASIZE) {
        // No standard media: keep the text for ResolveCustomMedia(). A value
        // too long for the field is cut; it can name no identifier anyway.
        pRcInfo->pParams[index].nSelected = -1;
        std::size_t length = strnlen(value, sizeof pRcInfo->szCustomMedia - 1);
        std::memcpy(pRcInfo->szCustomMedia, value, length);
        pRcInfo->szCustomMedia[length] = '\0';
      }
    }
  }
  // A failed read is no end of file: the lines after it were never seen.
  if (std::ferror(file.get())) return VoError(VO_ERR_OPEN_FILE, pszPath);
  return 0;
}

// 'ResolveCustomMedia()' - Resolve a custom media value against the list.
void ResolveCustomMedia() {
  g_tapelist.selected = -1;
  ParamEntry &media = g_rcInfo.pParams[PARAM_ROW_MEDIASIZE];
  if (media.nSelected != -1) return;

  // The settings file names a custom label by its identifier only.
  TakeDeferredTapes(&g_tapelist);
  for (std::int32_t k = 0; k < g_tapelist.count; ++k) {
    if (g_tapelist.Identifier(k) == g_rcInfo.szCustomMedia) {
      g_tapelist.selected = k;
      return;
    }
  }
  media.nSelected = kFallbackMediaItem;
}

namespace {

// 'FormatRcContent()' - The settings file's text: header and fourteen lines.
std::string FormatRcContent() {
  std::string text;
  char line[kValueBufferSize];
  std::snprintf(line, sizeof line, "[%s]\n", g_rcInfo.szName);
  text += line;
  for (int j = 0; j < g_rcInfo.nParamCount && j < kParamCount; ++j) {
    const ParamEntry &row = g_rcInfo.pParams[j];
    if (IsNumericRow(j)) {
      std::snprintf(line, sizeof line, "%s=%d\n", row.pszParam, row.nValue);
    } else if (IsSelectRow(j)) {
      std::string_view value;
      if (j == PARAM_ROW_MEDIASIZE && g_tapelist.selected >= 0 &&
          g_tapelist.selected < g_tapelist.count)
        value = g_tapelist.Identifier(g_tapelist.selected);
      else if (row.nSelected >= 0 && row.nSelected < row.nItemCount)
        value = row.ppszCmdItem[row.nSelected];
      else
        value = row.ppszCmdItem[0];  // unreachable: selections stay valid
      std::snprintf(line, sizeof line, "%s=%.*s\n", row.pszParam,
                    static_cast<int>(value.size()), value.data());
    } else {
      continue;  // Language is never written
    }
    text += line;
  }
  return text;
}

// 'CopyFileBytes()' - Copy a file's content into a new file at pszTo (used
// for the backup where the file system has no hard links).
int CopyFileBytes(const char *pszFrom, const char *pszTo) {
  UniqueFd in(VoOpenRegular(pszFrom));
  if (!in.valid()) return -1;
  UniqueFd out(::open(pszTo, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return -1;
  char buf[8192];
  for (;;) {
    long n = VoReadSome(in.get(), buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0 || VoWriteAll(out.get(), buf, static_cast<std::size_t>(n)) != 0) {
      int saved = errno;
      ::unlink(pszTo);
      errno = saved;
      return -1;
    }
  }
}

// 'MakeBackup()' - Give the settings file its ".old" name beside its own.
//
// A backup left from an earlier run is replaced. Returns 0 or -1.
int MakeBackup(const char *pszPath, const char *pszBackup) {
  if (::link(pszPath, pszBackup) == 0) return 0;
  if (errno == EEXIST) {
    if (::unlink(pszBackup) != 0) return -1;
    if (::link(pszPath, pszBackup) == 0) return 0;
  }
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV)
    return CopyFileBytes(pszPath, pszBackup);
  return -1;
}

// 'TempPathFor()' - The fixed temporary file of a settings file: in the same
// directory (the rename must stay within one file system), named ".vorc-"
// and sixteen hexadecimal digits of a hash of the file's own name.
std::string TempPathFor(const char *pszPath) {
  const char *slash = std::strrchr(pszPath, '/');
  const char *base = slash != nullptr ? slash + 1 : pszPath;
  std::uint64_t h = 14695981039346656037ULL;  // FNV-1a, 64 bits
  for (const char *p = base; *p != '\0'; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 1099511628211ULL;
  }
  char name[32];
  std::snprintf(name, sizeof name, ".vorc-%016llx", static_cast<unsigned long long>(h));
  return std::string(pszPath, static_cast<std::size_t>(base - pszPath)) + name;
}

// 'RemoveBackup()' - Drop the ".old" name once it is not needed. The save
// has succeeded or failed by then; a removal that fails once is tried again
// so that no backup name is left behind.
void RemoveBackup(const char *pszBackup) {
  if (::unlink(pszBackup) != 0 && errno != ENOENT) ::unlink(pszBackup);
}

}  // namespace

// 'SaveRcFile()' - Write the settings record back to the settings file.
int SaveRcFile(const char *pszPath) {
  // The content first: a custom label's identifier comes from the function
  // file's mapping, and is written only if the file did not shrink under it.
  const std::string content = FormatRcContent();
  if (const char *lost = TapeTextLost(&g_tapelist)) return VoError(VO_ERR_OPEN_FILE, lost);

  char backup[kPathBufferSize];
  int n = std::snprintf(backup, sizeof backup, "%s.old", pszPath);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof backup)
    return VoError(VO_ERR_OPEN_FILE, backup);  // named as far as it fits
  if (MakeBackup(pszPath, backup) != 0) return VoError(VO_ERR_OPEN_FILE, backup);

  // From here on the file itself is never touched until the final rename;
  // every failure only has to remove the backup name and the temporary.
  const std::string temp = TempPathFor(pszPath);
  UniqueFd fd(VoCreateCopy(temp.c_str()));
  bool written = fd.valid() && VoWriteAll(fd.get(), content.data(), content.size()) == 0 &&
                 VoFinishCopy(fd) == 0;
  if (!written || std::rename(temp.c_str(), pszPath) != 0) {
    fd.reset();
    ::unlink(temp.c_str());
    RemoveBackup(backup);
    // A file that cannot be replaced (an immutable one) is named by its
    // ".old" path, as when it cannot be moved aside; a new content that
    // cannot be written, by the file's own path.
    return VoError(VO_ERR_OPEN_FILE, written ? backup : pszPath);
  }
  // The new content is in place; syncing the directory makes the rename
  // durable. A file system that cannot sync directories loses nothing here.
  VoFsyncParentDir(pszPath);
  RemoveBackup(backup);
  return 0;
}
