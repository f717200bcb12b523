// label_edit.cpp - Adding and removing a custom label format in the model's
// files.
//
// A format is known to the files by its identifier: the function file lists
// it as "<identifier>/<name>" behind every "[CustomTape]" line, the paper
// information file and the imaging-area file key a line by it, and the
// settings file names it as the selected media. Each operation first tells
// the model's vopapertoolcups program, then takes the model's lock and
// rewrites the files one after the other.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "file_util.h"
#include "label_edit.h"
#include "label_id.h"
#include "line_io.h"
#include "outside_program.h"
#include "paper_size_tool.h"
#include "vomodel.h"

namespace {

// Conversions of a label's millimetres into the model's units.
constexpr double kInchMillimetres = 25.43859649;
constexpr double kDotsPerInch = 300;
constexpr double kPointsPerInch = 72;
constexpr std::int64_t kWidthAllowance = 3;   // mm taken off the width
constexpr std::int64_t kLengthAllowance = 6;  // mm taken off the height
constexpr double kSideMargin = 4.32;          // points
constexpr double kEndMargin = 8.4;            // points
// A width of exactly 54 mm has values of its own.
constexpr std::int64_t kSpecialWidth = 54;
constexpr std::int32_t kSpecialWidthDots = 590;
constexpr double kSpecialSideMargin = 5.76;
constexpr double kSpecialRight = 147.0786206970336;

constexpr char kMediaFallbackLine[] = "MediaSize=29x90\n";

// 'ModelPath()' - Form a model file's path in the request's scratch field.
int ModelPath(LabelRequest &request, VoModelFile file) {
  if (VoModelPath(file, request.szModel, request.szPath, sizeof request.szPath) != 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

// 'DotsOf()' - Millimetres to printer dots, before truncation.
double DotsOf(std::int64_t nMillimetres) {
  return static_cast<double>(nMillimetres) / kInchMillimetres * kDotsPerInch;
}

// 'ToDots()' - Millimetres to printer dots, truncated toward zero.
std::int32_t ToDots(std::int64_t nMillimetres) {
  return static_cast<std::int32_t>(DotsOf(nMillimetres));
}

// 'ToPoints()' - Millimetres to points.
double ToPoints(std::int64_t nMillimetres) {
  return static_cast<double>(nMillimetres) / kInchMillimetres * kPointsPerInch;
}

// 'Contains()' - Whether a line (as far as text searches see it) holds a text.
bool Contains(const std::string &line, const char *pszText) {
  return std::strstr(LineText(line), pszText) != nullptr;
}

// 'KeepLine()' - Copy a line unchanged.
LineEdit KeepLine(const std::string &) { return {}; }

// 'RewriteWithout()' - Rewrite a file leaving out the lines that hold id.
int RewriteWithout(const char *pszPath, const char *pszIdentifier) {
  return RewriteFile(
      pszPath,
      [pszIdentifier](const std::string &line) {
        LineEdit edit;
        if (Contains(line, pszIdentifier)) edit.action = LineEdit::kDrop;
        return edit;
      },
      nullptr);
}

}  // namespace

// 'LabelHeightFits()' - Whether a height's printable length fits 32 bits.
bool LabelHeightFits(std::int64_t nHeight) {
  return nHeight >= 1 && DotsOf(nHeight - kLengthAllowance) < 2147483648.0;
}

// 'PaperInfLine()' / 'ImagingAreaLine()' - The two data lines of a format.
std::string PaperInfLine(const char *pszIdentifier, const char *pszName,
                         std::int64_t nWidth, std::int64_t nHeight) {
  std::int32_t width = nWidth == kSpecialWidth ? kSpecialWidthDots : ToDots(nWidth - kWidthAllowance);
  std::int32_t length = ToDots(nHeight - kLengthAllowance);
  char line[kLineChunkSize];
  std::snprintf(line, sizeof line, "%s/%s:\t%d\t%d\n", pszIdentifier, pszName, width, length);
  return line;
}

std::string ImagingAreaLine(const char *pszIdentifier, std::int64_t nWidth,
                            std::int64_t nHeight) {
  double left = kSideMargin;
  double right = ToPoints(nWidth) - kSideMargin;
  if (nWidth == kSpecialWidth) {
    left = kSpecialSideMargin;
    right = kSpecialRight;
  }
  double top = ToPoints(nHeight) - kEndMargin;
  char line[kLineChunkSize];
  std::snprintf(line, sizeof line, "%s:\t%.2f\t%.2f\t%.2f\t%.2f\n", pszIdentifier, left,
                kEndMargin, right, top);
  return line;
}

// 'AddLable()' - Add a custom label format to the model's files.
int AddLable(LabelRequest request) {
  // Callers other than the driver get the same size rules: nothing is
  // started for a size whose identifier or data lines cannot hold it.
  char identifier[kLabelIdBufferSize];
  if (request.nWidth < 1 || !LabelHeightFits(request.nHeight) ||
      MakeLabelIdNow(identifier, sizeof identifier, std::strlen(request.szLabel),
                     request.nWidth, request.nHeight) != 0) {
    errno = EINVAL;
    return -1;
  }

  char width[24], height[24];
  std::snprintf(width, sizeof width, "%lld", static_cast<long long>(request.nWidth));
  std::snprintf(height, sizeof height, "%lld", static_cast<long long>(request.nHeight));
  char program[kRequestTextSize];
  if (VoModelPath(VO_FILE_PAPERTOOLCUPS, request.szModel, program, sizeof program) != 0)
    return -2;
  if (RunOutsideProgram(program, {"-P", request.szPrinter, "-n", request.szLabel, "-w", width,
                                  "-h", height, "-specid", identifier, "-show", "1"}) != 0)
    return -2;

  // The program has returned: from the first look into a model file to the
  // last rename, no other run may rewrite this model's files.
  ModelLock lock = VoLockModel(request.szModel);

  // Function file: the new custom label line behind every "[CustomTape]".
  std::string customLine = std::string(identifier) + "/" + request.szLabel + "\n";
  if (ModelPath(request, VO_FILE_FUNC) != 0) return -1;
  if (RewriteFile(
          request.szPath,
          [&customLine](const std::string &line) {
            LineEdit edit;
            if (Contains(line, "[CustomTape]")) edit.pszAfter = customLine.c_str();
            return edit;
          },
          nullptr) != 0)
    return -1;

  // Paper information and imaging-area files: one line appended to each.
  std::string paperLine = PaperInfLine(identifier, request.szLabel, request.nWidth, request.nHeight);
  if (ModelPath(request, VO_FILE_PAPERINF) != 0 ||
      RewriteFile(request.szPath, KeepLine, paperLine.c_str()) != 0)
    return -1;

  std::string areaLine = ImagingAreaLine(identifier, request.nWidth, request.nHeight);
  if (ModelPath(request, VO_FILE_IMAGINGAREA) != 0 ||
      RewriteFile(request.szPath, KeepLine, areaLine.c_str()) != 0)
    return -1;
  return 0;
}

// 'RemoveLable()' - Remove a custom label format from the model's files.
int RemoveLable(LabelRequest request) {
  char program[kRequestTextSize];
  if (VoModelPath(VO_FILE_PAPERTOOLCUPS, request.szModel, program, sizeof program) != 0)
    return -2;
  if (RunOutsideProgram(program, {"-P", request.szPrinter, "-d", request.szLabel, "-show", "1"}) != 0)
    return -2;

  ModelLock lock = VoLockModel(request.szModel);

  // The function file decides whether the format exists at all.
  char identifier[kLabelIdBufferSize];
  if (ModelPath(request, VO_FILE_FUNC) != 0) return -1;
  if (Lookup_Lable(request.szPath, request.szLabel, identifier) == 0) return 1;
  if (RewriteWithout(request.szPath, identifier) != 0) return -1;

  // The paper information file's identifier serves every later file.
  if (ModelPath(request, VO_FILE_PAPERINF) != 0) return -1;
  if (Lookup_Lable(request.szPath, request.szLabel, identifier) == 0) return 1;
  if (RewriteWithout(request.szPath, identifier) != 0) return -1;

  // Settings file: a media line naming the format falls back to 29x90.
  if (ModelPath(request, VO_FILE_RC) != 0) return -1;
  if (RewriteFile(
          request.szPath,
          [&identifier](const std::string &line) {
            LineEdit edit;
            if (Contains(line, identifier)) {
              edit.action = LineEdit::kReplace;
              edit.pszReplacement = kMediaFallbackLine;
            }
            return edit;
          },
          nullptr) != 0)
    return -1;

  if (ModelPath(request, VO_FILE_IMAGINGAREA) != 0) return -1;
  if (RewriteWithout(request.szPath, identifier) != 0) return -1;
  return 0;
}

// 'Lookup_Lable()' - Identifier of the first line carrying a format's name.
int Lookup_Lable(const char *pszPath, const char *pszName, char *pszIdentifier) {
  UniqueFile file(VoOpenRead(pszPath));
  if (!file) return 0;

  std::size_t nameLength = std::strlen(pszName);
  std::string line;
  while (ReadWholeLine(line, file.get())) {
    const char *text = LineText(line);
    const char *magic = FindLabelMagic(text);
    if (magic == nullptr) continue;

    // Lines whose length field is no number, or that end inside the
    // identifier, carry no format. The character at offset 15 is not
    // examined.
    long length = 0;
    if (std::strcspn(magic, "\n") < kLabelIdLength ||
        ReadHexField(magic + kLabelMagicLength, 2, &length) != 0)
      continue;

    std::size_t found = 0;
    const char *name = LabelLineName(magic, static_cast<std::size_t>(length), &found);
    if (found == nameLength && std::memcmp(name, pszName, nameLength) == 0) {
      std::memcpy(pszIdentifier, magic, kLabelIdLength);
      pszIdentifier[kLabelIdLength] = '\0';
      return 1;
    }
  }
  return 0;
}
