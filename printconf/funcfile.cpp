// funcfile.cpp - Loading the model's function file.
//
// The function file says which items of each selection setting the model
// allows and the range of each numeric setting (in its [SelectionItem]
// section), and lists the model's custom label formats (custom label lines
// anywhere in the file). Nothing in it is ever refused: lines that do not
// parse are passed over.
//
// The file is read whole into one buffer, which the custom label list
// keeps and points into, and cut into the pieces that ReadLine() gives. A
// file of many custom labels is mostly lines outside the selection section,
// so those are passed over after a glance at their first character.

#include "funcfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "customtape.h"
#include "debugtool.h"
#include "file_read.h"
#include "file_util.h"
#include "label_id.h"
#include "line_piece.h"
#include "paramtable.h"
#include "text_copy.h"
#include "voerror.h"
#include "vomodel.h"

namespace {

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
  VoCopyText(low, sizeof low, pszValue + 2, static_cast<std::size_t>(tilde - pszValue - 2));
  VoCopyText(high, sizeof high, tilde + 1, static_cast<std::size_t>(quote - tilde - 1));
  VO_TRACE("EntrySelectRange: Min(%s) Max(%s)\n", low, high);

  std::int32_t a = ReadDecimal(low);
  std::int32_t b = ReadDecimal(high);
  ParamEntry &row = g_rcInfo.pParams[nIndex];
  row.nMax = static_cast<std::int16_t>(static_cast<std::uint16_t>(a > b ? a : b));
  row.nMin = static_cast<std::int16_t>(static_cast<std::uint16_t>(a > b ? b : a));
}

// Whether every line goes to the trace (which shows it blank-free).
#ifdef VO_TRACE_LOG
constexpr bool kTraceLines = true;
#else
constexpr bool kTraceLines = false;
#endif

// 'OpensSection()' - Whether a line can change the section state while the
// section is closed: only a line whose first character, blanks and tabs
// aside, is "[" can.
bool OpensSection(const char *pLine, std::size_t nLength) {
  std::size_t i = 0;
  while (i < nLength && (pLine[i] == ' ' || pLine[i] == '\t')) ++i;
  return i < nLength && pLine[i] == '[';
}

// 'LoadPiece()' - Take one piece of the function file: its custom label,
// and its setting when it belongs to the selection section.
void LoadPiece(const LinePiece &piece, LabelAdder *pLabels, bool *pSectionOpen) {
  // Custom label lines count wherever they stand, even behind a "#".
  LabelFields fields;
  if (ReadLabelLine(piece.data, piece.visible, kListRules, &fields) == 1) pLabels->Add(fields);

  if (!kTraceLines && !*pSectionOpen && !OpensSection(piece.data, piece.visible)) return;
  char line[kLineBufferSize];
  char value[kValueBufferSize];
  VoCopyText(line, sizeof line, piece.data, piece.visible);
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

}  // namespace

int LoadFuncFile(int fd, const char *pszPath) {
  VO_TRACE("LoadFuncFile: file(%s)\n", pszPath);

  FileText file;
  if (VoReadWholeFile(fd, &file) != 0) return -1;
  // The list keeps the bytes and points into them; should it not take them
  // (a list that holds formats already), it copies the formats instead.
  const char *text = file.bytes.get();
  const std::size_t size = file.size;
  AttachLabelText(&g_tapelist, &file);

  // Room for as many custom labels as the file can hold: each holds the
  // magic's first byte and at least 16 bytes of its own.
  const auto magics = static_cast<std::size_t>(std::count(text, text + size, kLabelMagic[0]));
  const std::size_t room = std::min(magics, size / 16) + 1;
  ReserveLabels(&g_tapelist, static_cast<std::size_t>(g_tapelist.count) + room);

  bool sectionOpen = false;
  LabelAdder labels(&g_tapelist);
  PieceCutter cutter(text, size);
  LinePiece piece;
  while (cutter.Next(&piece)) LoadPiece(piece, &labels, &sectionOpen);
  labels.Finish();
  return 0;
}

int LoadFunctionFile(const char *pszModelCode) {
  char path[kVoPrintconfPathSize];
  if (VoModelPath(VO_FILE_FUNC, pszModelCode, path, sizeof path) != 0)
    return VoError(VO_ERR_OPEN_FILE, path);
  UniqueFd fd(VoOpenRegular(path));
  if (!fd.valid() || LoadFuncFile(fd.get(), path) != 0) return VoError(VO_ERR_OPEN_FILE, path);
  return 0;
}
