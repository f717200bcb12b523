// label_edit.cpp - Adding and removing a custom label format in the model's
// files.
//
// A format is known to the files by its identifier: the function file lists
// it as "<identifier>/<name>" behind every "[CustomTape]" line, the paper
// information file and the imaging-area file key a line by it, and the
// settings file names it as the selected media. Each operation first tells
// the model's vopapertoolcups program, then writes the new copies of all the
// files it changes and puts them in place only when every copy is complete.
// The caller holds the model's lock throughout (model_lock.h).
//
// The copies are renamed in an order that a rerun of the same command can
// always finish from, should the run be killed between two renames:
//   - an addition, which also drops any format that already carries its
//     name, renames the function file first, then the settings file, the
//     imaging-area file, and the paper information file last: until then a
//     rerun finds the new format by its name in the function file and the
//     old one in the paper information file, and drops both from every
//     file before it adds the format again;
//   - a removal renames the imaging-area file, the settings file and the
//     paper information file, and the function file last: as long as the
//     function file still lists the format, a rerun finds it and removes
//     whatever is left of it.
// Either way, once the rerun is done, no paper information or imaging-area
// line is left with an identifier that the function file does not list (a
// removal keeps that true even between two renames).

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "label_edit.h"

#include "atomic_file.h"
#include "file_read.h"
#include "file_util.h"
#include "label_id.h"
#include "line_io.h"
#include "line_piece.h"
#include "outside_program.h"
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

// 'RemoveStaleCopies()' - Remove the ".$$$" copies that a run killed while
// it rewrote the model's files may have left (holding new or old content);
// called under the model's lock, when no other run writes copies. A copy
// that cannot be removed here is removed before its file is next rewritten.
void RemoveStaleCopies(LabelRequest &request) {
  for (VoModelFile file : {VO_FILE_FUNC, VO_FILE_PAPERINF, VO_FILE_RC, VO_FILE_IMAGINGAREA}) {
    std::string copy;
    if (ModelPath(request, file) == 0) copy = CopyPathFor(request.szPath);
    if (!copy.empty() && copy.size() < kRequestTextSize) ::unlink(copy.c_str());
  }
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

// Copies every line unchanged.
class KeepAll : public LineEditor {
 public:
  LineEdit Edit(std::string_view) const override { return {}; }
};

// Writes a custom label line behind every line that holds "[CustomTape]",
// except a custom label line itself (an identifier and "/" at its start),
// whose name may hold that text.
class InsertBehindHeader : public LineEditor {
 public:
  explicit InsertBehindHeader(const char *pszLine) : line_(pszLine) {}
  LineEdit Edit(std::string_view line) const override {
    LineEdit edit;
    bool customLabel = IsLabelIdShape(line.data(), line.size()) &&
                       line.size() > kLabelIdLength && line[kLabelIdLength] == '/';
    if (!customLabel && LineContains(line, "[CustomTape]")) edit.pszAfter = line_;
    return edit;
  }

 private:
  const char *line_;
};

// Edits lines as another editor does, and notes whether a line already
// begins with an identifier, where the tools write it in each file.
class NoteIdentifier : public LineEditor {
 public:
  NoteIdentifier(const LineEditor &editor, const char *pszIdentifier, bool *pbSeen)
      : editor_(editor), id_(pszIdentifier), seen_(pbSeen) {}
  LineEdit Edit(std::string_view line) const override {
    if (line.starts_with(id_)) *seen_ = true;
    return editor_.Edit(line);
  }

 private:
  const LineEditor &editor_;
  const char *id_;
  bool *seen_;
};

// Leaves out (or, with a replacement, replaces) every line that holds an
// identifier, or a second one where one is given (an empty identifier
// stands for none), and hands every other line to a next editor, if any.
class DropIdentifier : public LineEditor {
 public:
  explicit DropIdentifier(const char *pszIdentifier, const char *pszReplacement = nullptr,
                          const char *pszOther = nullptr, const LineEditor *pNext = nullptr)
      : id_(pszIdentifier), replacement_(pszReplacement), other_(pszOther), next_(pNext) {}
  LineEdit Edit(std::string_view line) const override {
    for (const char *id : {id_, other_}) {
      if (id == nullptr || *id == '\0' || !LineContains(line, id)) continue;
      LineEdit edit;
      edit.action = replacement_ != nullptr ? LineEdit::kReplace : LineEdit::kDrop;
      edit.pszReplacement = replacement_;
      return edit;
    }
    return next_ != nullptr ? next_->Edit(line) : LineEdit{};
  }

 private:
  const char *id_;
  const char *replacement_;
  const char *other_;
  const LineEditor *next_;
};

}  // namespace

// 'LabelHeightFits()' - Whether a height's printable length fits 32 bits.
bool LabelHeightFits(std::int64_t nHeight) {
  return nHeight >= 1 && DotsOf(nHeight - kLengthAllowance) < 2147483648.0;
}

// 'PaperInfLine()' / 'ImagingAreaLine()' - The two data lines of a format.
std::string PaperInfLine(const char *pszIdentifier, const char *pszName, std::int64_t nWidth,
                         std::int64_t nHeight) {
  std::int32_t width =
      nWidth == kSpecialWidth ? kSpecialWidthDots : ToDots(nWidth - kWidthAllowance);
  std::int32_t length = ToDots(nHeight - kLengthAllowance);
  char line[kLineBufferSize];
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
  char line[kLineBufferSize];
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

  RemoveStaleCopies(request);

  // A format that already carries the name (an earlier one, or one that
  // another run added meanwhile) is found as a removal finds it, and goes
  // in the same batch: the model never holds two formats of one name, and
  // a failure leaves the old format as it was. Both its identifiers (the
  // function file's and the paper information file's for the name) leave
  // every file, so that a rerun after a kill between the renames finds
  // whatever is left of it.
  char funcPath[kRequestTextSize];
  char funcId[kLabelIdBufferSize] = "";
  char paperId[kLabelIdBufferSize] = "";
  if (ModelPath(request, VO_FILE_FUNC) != 0) return -1;
  std::memcpy(funcPath, request.szPath, sizeof funcPath);
  int found = Lookup_Lable(funcPath, request.szLabel, funcId);
  if (found < 0) return -3;
  if (found > 0 && (ModelPath(request, VO_FILE_PAPERINF) != 0 ||
                    Lookup_Lable(request.szPath, request.szLabel, paperId) < 0))
    return -3;

  // The new copies first; any failure leaves every file as it was.
  // An identifier is made from the name's length, the size and the clock,
  // so another format of the same shape may hold it already (a line of one
  // of the files begins with it): the files would then mix the two formats,
  // and removing one would remove the other's lines. Such an add is refused
  // (EEXIST) with every file as it was; made again, it gets another
  // identifier.
  // When a format of the name goes in the same batch, a file that cannot be
  // rewritten fails its removal, which is reported with the system's text
  // (-3) as a failed removal always was.
  const int fileFailure = found > 0 ? -3 : -1;
  AtomicBatch batch;
  bool taken = false;
  std::string customLine = std::string(identifier) + "/" + request.szLabel + "\n";
  InsertBehindHeader header(customLine.c_str());
  NoteIdentifier funcEdit(header, identifier, &taken);
  KeepAll keep;
  NoteIdentifier dataEdit(keep, identifier, &taken);
  if (RewriteFile(&batch, funcPath, DropIdentifier(funcId, nullptr, paperId, &funcEdit),
                  nullptr) != 0)
    return fileFailure;

  // Settings file, when the paper information file holds the format that
  // goes: a line naming it falls back to 29x90.
  if (paperId[0] != '\0' &&
      (ModelPath(request, VO_FILE_RC) != 0 ||
       RewriteFile(&batch, request.szPath, DropIdentifier(funcId, kMediaFallbackLine, paperId),
                   nullptr) != 0))
    return fileFailure;

  // Imaging-area and paper information files: one line appended to each.
  // The paper information file, which a rerun's lookup reads, comes last.
  std::string areaLine = ImagingAreaLine(identifier, request.nWidth, request.nHeight);
  if (ModelPath(request, VO_FILE_IMAGINGAREA) != 0 ||
      RewriteFile(&batch, request.szPath, DropIdentifier(funcId, nullptr, paperId, &dataEdit),
                  areaLine.c_str()) != 0)
    return fileFailure;

  std::string paperLine =
      PaperInfLine(identifier, request.szLabel, request.nWidth, request.nHeight);
  if (ModelPath(request, VO_FILE_PAPERINF) != 0 ||
      RewriteFile(&batch, request.szPath, DropIdentifier(funcId, nullptr, paperId, &dataEdit),
                  paperLine.c_str()) != 0)
    return fileFailure;
  if (taken) {
    errno = EEXIST;
    return -1;
  }
  return batch.Commit() == 0 ? 0 : fileFailure;
}

// 'RemoveLable()' - Remove a custom label format from the model's files.
int RemoveLable(LabelRequest request) {
  int told = AskRemoval(request);
  return told != 0 ? told : RemoveLableFiles(request);
}

// 'AskRemoval()' - Tell vopapertoolcups that a format is to be deleted.
int AskRemoval(LabelRequest request) {
  char program[kRequestTextSize];
  if (VoModelPath(VO_FILE_PAPERTOOLCUPS, request.szModel, program, sizeof program) != 0)
    return -2;
  if (RunOutsideProgram(program,
                        {"-P", request.szPrinter, "-d", request.szLabel, "-show", "1"}) != 0)
    return -2;
  return 0;
}

// 'RemoveLableFiles()' - Remove a format's lines from the model's files.
int RemoveLableFiles(LabelRequest request) {
  RemoveStaleCopies(request);

  // The function file decides whether the format exists at all.
  char funcPath[kRequestTextSize];
  char funcId[kLabelIdBufferSize];
  if (ModelPath(request, VO_FILE_FUNC) != 0) return -1;
  std::memcpy(funcPath, request.szPath, sizeof funcPath);
  int found = Lookup_Lable(funcPath, request.szLabel, funcId);
  if (found <= 0) return found < 0 ? -1 : 1;

  // The paper information file's identifier serves every later file. When
  // it lacks the name, only the function file loses the format's lines.
  char identifier[kLabelIdBufferSize];
  if (ModelPath(request, VO_FILE_PAPERINF) != 0) return -1;
  found = Lookup_Lable(request.szPath, request.szLabel, identifier);
  if (found < 0) return -1;
  AtomicBatch batch;
  if (found == 0) {
    if (RewriteFile(&batch, funcPath, DropIdentifier(funcId), nullptr) != 0 ||
        batch.Commit() != 0)
      return -1;
    return 1;
  }

  // The copies in the order in which they are put in place: the function
  // file last (see the top of this file).
  if (ModelPath(request, VO_FILE_IMAGINGAREA) != 0 ||
      RewriteFile(&batch, request.szPath, DropIdentifier(identifier), nullptr) != 0)
    return -1;
  // Settings file: a line naming the format falls back to 29x90.
  if (ModelPath(request, VO_FILE_RC) != 0 ||
      RewriteFile(&batch, request.szPath, DropIdentifier(identifier, kMediaFallbackLine),
                  nullptr) != 0)
    return -1;
  if (ModelPath(request, VO_FILE_PAPERINF) != 0 ||
      RewriteFile(&batch, request.szPath, DropIdentifier(identifier), nullptr) != 0)
    return -1;
  if (RewriteFile(&batch, funcPath, DropIdentifier(funcId), nullptr) != 0) return -1;
  return batch.Commit() == 0 ? 0 : -1;
}

// 'Lookup_Lable()' - Identifier of the first line carrying a format's name.
//
// The file is read line by line in large blocks, and each line in the
// pieces in which the settings tool reads it; each piece is looked at as that
// tool does: from the first magic of the piece, up to its first zero byte
// (the character behind the identifier is not examined). A format that the
// settings tool lists is therefore always found here.
int Lookup_Lable(const char *pszPath, const char *pszName, char *pszIdentifier) {
  UniqueFd fd(VoOpenRegular(pszPath));
  if (!fd.valid()) return VoIsAbsent(errno) ? 0 : -1;

  std::string_view name(pszName);
  LineReader reader(fd.get());
  std::string_view line;
  while (reader.Next(&line)) {
    PieceCutter pieces(line.data(), line.size());
    LinePiece piece;
    while (pieces.Next(&piece)) {
      LabelFields fields;
      if (ReadLabelLine(piece.data, piece.visible, kLookupRules, &fields) == 1 &&
          std::string_view(fields.name, fields.nameLength) == name) {
        std::memcpy(pszIdentifier, fields.identifier, kLabelIdLength);
        pszIdentifier[kLabelIdLength] = '\0';
        return 1;
      }
    }
  }
  if (reader.error() != 0) {
    errno = reader.error();
    return -1;
  }
  return 0;
}
