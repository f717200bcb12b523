// label_edit.cpp - Adding and removing a custom label format in the model's
// files.
//
// A format is known to the files by its identifier: the function file lists
// it as "<identifier>/<name>" behind every "[CustomTape]" line, the paper
// information file and the imaging-area file key a line by it, and the
// settings file names it as the selected media. Each operation first tells
// the model's vopapertoolcups program, then writes the new copies of all the
// files it changes (each edit a FileEdit value, line_io.h) and puts them in
// place only when every copy is complete. The caller holds the model's lock
// throughout (model_lock.h).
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

#include "label_edit.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "atomic_file.h"
#include "file_read.h"
#include "file_util.h"
#include "label_id.h"
#include "label_lines.h"
#include "line_io.h"
#include "line_piece.h"
#include "outside_program.h"
#include "text_copy.h"
#include "vomodel.h"

namespace {

constexpr char kMediaFallbackLine[] = "MediaSize=29x90\n";

// The model's files and program, each path a string of its own.
struct ModelPaths {
  std::string func, paper, rc, area, cups;
};

// 'FormPaths()' - Every path of a model. Returns 0, or -1 (errno
// ENAMETOOLONG) when one is longer than the label format tool's limit.
int FormPaths(const char *pszModel, ModelPaths *pPaths) {
  const std::pair<VoModelFile, std::string *> files[] = {
      {VO_FILE_FUNC, &pPaths->func},
      {VO_FILE_PAPERINF, &pPaths->paper},
      {VO_FILE_RC, &pPaths->rc},
      {VO_FILE_IMAGINGAREA, &pPaths->area},
      {VO_FILE_PAPERTOOLCUPS, &pPaths->cups}};
  for (const auto &[file, path] : files) {
    char buf[kVoPapertoolPathSize];
    if (VoModelPath(file, pszModel, buf, sizeof buf) != 0) return -1;
    *path = buf;
  }
  return 0;
}

// 'RemoveStaleCopies()' - Remove the ".$$$" copies that a run killed while
// it rewrote the model's files may have left (holding new or old content);
// called under the model's lock, when no other run writes copies. A copy
// that cannot be removed here is removed before its file is next rewritten.
void RemoveStaleCopies(const ModelPaths &paths) {
  for (const std::string *path : {&paths.func, &paths.paper, &paths.rc, &paths.area}) {
    std::string copy;
    if (VoCopyPath(path->c_str(), CopyName::kDollar, &copy) == 0) ::unlink(copy.c_str());
  }
}

// 'CommitAll()' - Commit a batch. Returns 0, or -1 with errno.
int CommitAll(AtomicBatch *pBatch) {
  AtomicBatch::Result committed = pBatch->Commit();
  errno = committed.error;
  return committed.ok() ? 0 : -1;
}

// 'TellRemoval()' / 'TellAddition()' - Tell vopapertoolcups of a deletion or
// an addition. Return RunOutsideProgram()'s result: 0, or -1 when it did not
// succeed.
int TellRemoval(const ModelPaths &paths, const LabelRequest &request) {
  return RunOutsideProgram(paths.cups.c_str(),
                           {"-P", request.szPrinter, "-d", request.szLabel, "-show", "1"});
}
int TellAddition(const ModelPaths &paths, const LabelRequest &request,
                 const char *pszIdentifier) {
  return RunOutsideProgram(
             paths.cups.c_str(),
             {"-P", request.szPrinter, "-n", request.szLabel, "-w",
              std::to_string(request.nWidth), "-h", std::to_string(request.nHeight), "-specid",
              pszIdentifier, "-show", "1"});
}

// 'RemoveFormatFromFiles()' - A deletion's file changes, once the outside
// program has accepted it. Returns RemoveLable()'s results but -2.
int RemoveFormatFromFiles(const ModelPaths &paths, const char *pszName) {
  RemoveStaleCopies(paths);

  // The function file decides whether the format exists at all.
  char funcId[kLabelIdBufferSize];
  int found = Lookup_Lable(paths.func.c_str(), pszName, funcId);
  if (found <= 0) return found < 0 ? -1 : 1;

  // The paper information file's identifier serves every later file. When
  // it lacks the name, only the function file loses the format's lines.
  char id[kLabelIdBufferSize];
  found = Lookup_Lable(paths.paper.c_str(), pszName, id);
  if (found < 0) return -1;
  AtomicBatch batch;
  const FileEdit dropFunc{.pszDropIds = {funcId, nullptr}};
  if (found == 0) {
    if (RewriteFile(&batch, paths.func, dropFunc) != 0 || CommitAll(&batch) != 0) return -1;
    return 1;
  }

  // The copies in the order in which they are put in place: the function
  // file last (see the top of this file). A settings line naming the format
  // falls back to 29x90.
  const FileEdit drop{.pszDropIds = {id, nullptr}};
  const FileEdit fallBack{.pszDropIds = {id, nullptr}, .pszInPlace = kMediaFallbackLine};
  if (RewriteFile(&batch, paths.area, drop) != 0 ||
      RewriteFile(&batch, paths.rc, fallBack) != 0 ||
      RewriteFile(&batch, paths.paper, drop) != 0 ||
      RewriteFile(&batch, paths.func, dropFunc) != 0)
    return -1;
  return CommitAll(&batch) == 0 ? 0 : -1;
}

// 'AddFormatToFiles()' - An addition's file changes, once the outside
// program has accepted it. Returns AddLable()'s results but -2.
int AddFormatToFiles(const ModelPaths &paths, const LabelRequest &request,
                     const char *pszIdentifier, int nFound, const char *pszFuncId) {
  RemoveStaleCopies(paths);

  // A format that already carries the name (an earlier one, or one that
  // another run added meanwhile) is found as a removal finds it, and goes
  // in the same batch: the model never holds two formats of one name, and
  // a failure leaves the old format as it was. Both its identifiers (the
  // function file's and the paper information file's for the name) leave
  // every file, so that a rerun after a kill between the renames finds
  // whatever is left of it. A file that cannot be rewritten then fails that
  // removal, which is reported with the system's text (-3), as a failed
  // removal always is. The function file was looked at before the outside
  // program heard of the add (nFound, pszFuncId).
  char funcId[kLabelIdBufferSize] = "";
  char paperId[kLabelIdBufferSize] = "";
  if (nFound > 0) std::memcpy(funcId, pszFuncId, sizeof funcId);
  if (nFound > 0 && Lookup_Lable(paths.paper.c_str(), request.szLabel, paperId) < 0) return -3;
  const int fileFailure = nFound > 0 ? -3 : -1;

  // An identifier is made from the name's length, the size and the clock,
  // so another format of the same shape may hold it already (a line of one
  // of the files begins with it): the files would then mix the two formats,
  // and removing one would remove the other's lines. Such an add is refused
  // (EEXIST) with every file as it was; made again, it gets another
  // identifier.
  const std::string customLine = std::string(pszIdentifier) + "/" + request.szLabel + "\n";
  const std::string paperLine =
      PaperInfLine(pszIdentifier, request.szLabel, request.nWidth, request.nHeight);
  const std::string areaLine = ImagingAreaLine(pszIdentifier, request.nWidth, request.nHeight);
  const FileEdit func{.pszDropIds = {funcId, paperId},
                      .pszBehindHeader = customLine.c_str(),
                      .pszWatchId = pszIdentifier};
  const FileEdit rc{.pszDropIds = {funcId, paperId}, .pszInPlace = kMediaFallbackLine};
  const FileEdit area{.pszDropIds = {funcId, paperId},
                      .pszTail = areaLine.c_str(),
                      .pszWatchId = pszIdentifier};
  const FileEdit paper{.pszDropIds = {funcId, paperId},
                       .pszTail = paperLine.c_str(),
                       .pszWatchId = pszIdentifier};

  // The function file first, the settings file (only where the paper
  // information file holds a format that goes), the imaging-area file, and
  // the paper information file, which a rerun's lookup reads, last.
  AtomicBatch batch;
  bool taken = false;
  if (RewriteFile(&batch, paths.func, func, &taken) != 0 ||
      (paperId[0] != '\0' && RewriteFile(&batch, paths.rc, rc) != 0) ||
      RewriteFile(&batch, paths.area, area, &taken) != 0 ||
      RewriteFile(&batch, paths.paper, paper, &taken) != 0)
    return fileFailure;
  if (taken) {
    errno = EEXIST;
    return -1;
  }
  return CommitAll(&batch) == 0 ? 0 : fileFailure;
}

// 'AddFormat()' / 'RemoveFormat()' - AddLable() and RemoveLable(), their
// failures' errors in errno.
int AddFormat(const LabelRequest &request) {
  // Nothing is told for a size whose identifier or data lines cannot hold it.
  char identifier[kLabelIdBufferSize];
  ModelPaths paths;
  if (!LabelSizeFits(request.nWidth, request.nHeight) ||
      MakeLabelIdNow(identifier, sizeof identifier, std::strlen(request.szLabel),
                     request.nWidth, request.nHeight) != 0) {
    errno = EINVAL;
    return -1;
  }
  if (FormPaths(request.szModel, &paths) != 0) return -1;

  // The function file is looked at before the program hears of anything: a
  // format of the name to replace, and the new identifier. An identifier is
  // made from the name's length, the size and the clock, so another format
  // of the same shape may hold it already: the add is then refused (EEXIST);
  // made again, it gets another identifier. The paper information and
  // imaging-area files hold only identifiers that the function file lists;
  // the rewrite watches all three, should a hand outside the tools have
  // written one. A function file that cannot be read fails the removal
  // part of the add (-3), before the program is told.
  char funcId[kLabelIdBufferSize] = "";
  bool held = false;
  const int found =
      Lookup_Lable(paths.func.c_str(), request.szLabel, funcId, identifier, &held);
  if (found < 0) return -3;
  if (held) {
    errno = EEXIST;
    return -1;
  }

  // The program hears of the removal of an earlier format of the name, then
  // of the addition; only then do the files change, the removal and the
  // addition in one step. When the program accepts the removal but refuses
  // the addition, the removal alone is made: the files then agree with what
  // the program was told.
  if (TellRemoval(paths, request) != 0) return -2;
  if (TellAddition(paths, request, identifier) != 0)
    return RemoveFormatFromFiles(paths, request.szLabel) == -1 ? -3 : -2;
  return AddFormatToFiles(paths, request, identifier, found, funcId);
}

int RemoveFormat(const LabelRequest &request) {
  ModelPaths paths;
  if (FormPaths(request.szModel, &paths) != 0) return -1;
  if (TellRemoval(paths, request) != 0) return -2;
  return RemoveFormatFromFiles(paths, request.szLabel);
}

}  // namespace

int AddLable(LabelRequest request, int *pnError) {
  int result = AddFormat(request);
  *pnError = result == -1 || result == -3 ? errno : 0;
  return result;
}

int RemoveLable(LabelRequest request, int *pnError) {
  int result = RemoveFormat(request);
  *pnError = result == -1 ? errno : 0;
  return result;
}

// The file is read line by line in large blocks, and each line in the
// pieces in which the settings tool reads it; each piece is looked at as that
// tool does: from the first magic of the piece, up to its first zero byte
// (the character behind the identifier is not examined). A format that the
// settings tool lists is therefore always found here.
int Lookup_Lable(const char *pszPath, const char *pszName, char *pszIdentifier,
                 const char *pszWatchId, bool *pbWatchSeen) {
  UniqueFd fd(VoOpenRegular(pszPath));
  if (!fd.valid()) return VoIsAbsent(errno) ? 0 : -1;

  std::string_view name(pszName);
  LineReader reader(fd.get());
  std::string_view line;
  int found = 0;
  while (fread_line_string(&line, &reader) > 0) {
    if (pszWatchId != nullptr && line.starts_with(pszWatchId)) *pbWatchSeen = true;
    PieceCutter pieces(line.data(), line.size());
    LinePiece piece;
    while (found == 0 && pieces.Next(&piece)) {
      LabelFields fields;
      if (ReadLabelLine(piece.data, piece.visible, kLookupRules, &fields) == 1 &&
          std::string_view(fields.name, fields.nameLength) == name) {
        std::memcpy(pszIdentifier, fields.identifier, kLabelIdLength);
        pszIdentifier[kLabelIdLength] = '\0';
        found = 1;
      }
    }
    if (found == 1 && pszWatchId == nullptr) return 1;
  }
  if (reader.error() != 0) {
    errno = reader.error();
    return -1;
  }
  return found;
}
