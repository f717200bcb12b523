// rcfile.cpp - The settings file: its load, the resolution of a custom
// media it names, and its save.
//
// The settings file is rewritten through a ".old" backup: the backup is made
// as a second name of the current file, the new content is written to an
// atomic file beside it and committed over the file in one step before the
// backup is removed. The file under its own name therefore always holds
// either the old or the new complete settings.
//
// The new copy has one fixed hidden name per settings file, so that one left
// behind by a killed run is removed by the next save instead of piling up,
// and a length that does not depend on the settings file's name, so that
// every name whose ".old" name fits the file system can be saved.

#include "rcfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "customtape.h"
#include "file_read.h"
#include "file_util.h"
#include "hash.h"
#include "line_piece.h"
#include "paramtable.h"
#include "voerror.h"

// 'LoadRcFile()' - Load the settings file into the settings record.
int LoadRcFile(const char *pszPath, RcInfo *pRcInfo) {
  // A failed read is no end of file: the lines after it would never be seen.
  FileText file;
  if (VoReadWholePath(pszPath, &file) != 0) return VoError(VO_ERR_OPEN_FILE, pszPath);
  PieceCutter lines(file.bytes.get(), file.size);

  bool headerSeen = false;
  char line[kLineBufferSize];
  char value[kValueBufferSize];
  while (ReadLine(line, sizeof line, &lines) != nullptr) {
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
  return 0;
}

// 'ResolveCustomMedia()' - Resolve a custom media value against the list.
void ResolveCustomMedia() {
  g_tapelist.selected = -1;
  ParamEntry &media = g_rcInfo.pParams[PARAM_ROW_MEDIASIZE];
  if (media.nSelected != -1) return;

  // The settings file names a custom label by its identifier only.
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

// 'TempPathFor()' - The fixed name of a settings file's new copy: in the
// same directory (the rename must stay within one file system), named
// ".vorc-" and sixteen hexadecimal digits of a hash of the file's own name.
std::string TempPathFor(const char *pszPath) {
  const char *slash = std::strrchr(pszPath, '/');
  const char *base = slash != nullptr ? slash + 1 : pszPath;
  char name[32];
  std::snprintf(name, sizeof name, ".vorc-%016llx",
                static_cast<unsigned long long>(VoHash(base, std::strlen(base))));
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
int SaveRcFile(const char *pszPath, AtomicFile::Mode mode) {
  const std::string content = FormatRcContent();

  char backup[kPathBufferSize];
  int n = std::snprintf(backup, sizeof backup, "%s.old", pszPath);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof backup)
    return VoError(VO_ERR_OPEN_FILE, backup);  // named as far as it fits
  if (MakeBackup(pszPath, backup) != 0) return VoError(VO_ERR_OPEN_FILE, backup);

  // From here on the file itself is never touched until the commit; every
  // failure only has to remove the backup name (the copy removes itself).
  const std::string temp = TempPathFor(pszPath);
  AtomicFile copy;
  bool written = copy.Create(pszPath, temp.c_str(), mode) == 0;
  if (written) {
    copy.Write(content.data(), content.size());
    written = copy.Finish() == 0;
  }
  const bool replaced = written && copy.Commit() == 0;
  RemoveBackup(backup);
  // A file that cannot be replaced (an immutable one) is named by its ".old"
  // path, as when it cannot be moved aside; a new content that cannot be
  // written, by the file's own path.
  if (!replaced) return VoError(VO_ERR_OPEN_FILE, written ? backup : pszPath);
  return 0;
}
