// vomodel.h - The printer model table and every path under the install root.
//
// Both tools learn their model from their own program name, which holds the
// model's three-digit key. All per-model knowledge lives here: keys, codes,
// display names (their rows generated from models.tsv, the one list of the
// models) and the path templates of the model's files. Nothing else in the
// code base formats a model path.

#pragma once

#include <cstddef>
#include <span>

// Which tool is asking: the two tools recognise different sets of models.
enum VoTool {
  VO_TOOL_PRINTCONF = 0,  // the settings tool knows every model of the table
  VO_TOOL_PAPERTOOL = 1,  // the label format tool knows the rows with bPaperTool
};

// One row of the model table.
struct VoModel {
  const char *pszKey;      // three decimal digits, matched as text
  const char *pszCode;     // lower-case model code, names the install folder
  const char *pszDisplay;  // display name for the label tool's help, or null
  bool bPaperTool;         // recognised by the label format tool
};

// The path limit of each tool: the settings tool keeps a path in a buffer of
// 1025 bytes (1024 characters and the terminator), the label format tool in
// one of 1024 bytes (1023 characters). A path that does not fit is refused,
// never opened cut short.
inline constexpr std::size_t kVoPrintconfPathSize = 1025;
inline constexpr std::size_t kVoPapertoolPathSize = 1024;

// Longest model code the settings record can hold (32-byte field).
inline constexpr std::size_t kVoMaxModelCode = 31;

// The files and programs of one model.
enum VoModelFile {
  VO_FILE_FUNC,           // <root>/<code>/inf/vo<code>func
  VO_FILE_RC,             // <root>/<code>/inf/vo<code>rc
  VO_FILE_PAPERINF,       // <root>/<code>/inf/paperinf<code>
  VO_FILE_IMAGINGAREA,    // <root>/<code>/inf/ImagingArea
  VO_FILE_PAPERTOOLCUPS,  // <root>/<code>/lpd/vopapertoolcups
  VO_FILE_LOCK,           // <root>/<code>/inf/.lock (the model's lock, model_lock.h)
  VO_DIR_INF,             // <root>/<code>/inf
};

// 'VoFindModel()' - Recognise the model from a program name.
//
// The first row (in table order) whose key occurs anywhere in the program's
// own name (the part after the last "/") wins; only when that holds no key
// of the tool's rows is the whole path searched the same way. Returns the
// row, or null when no row that the tool knows matches.
const VoModel *VoFindModel(const char *pszProgramName, VoTool tool);

// 'VoModels()' - Every row of the model table, in table order.
std::span<const VoModel> VoModels();

// 'VoDisplayName()' - Display name of a model code, or "" when it has none.
const char *VoDisplayName(const char *pszModelCode);

// 'VoFormatPath()' - Format a path into a buffer of nSize bytes (a tool's
// path limit). Returns 0, or -1 (errno ENAMETOOLONG) when it does not fit
// with its terminator; the buffer then holds it cut to fit, for messages
// only.
int VoFormatPath(char *pszBuf, std::size_t nSize, const char *pszFormat, ...)
    __attribute__((format(printf, 3, 4)));

// 'VoModelPath()' - VoFormatPath() of the path of a model's file.
int VoModelPath(VoModelFile file, const char *pszModelCode, char *pszBuf, std::size_t nSize);
