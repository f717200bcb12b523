// paper_size_tool.cpp - The label format tool's driver and help.
//
// The tool learns its model from its program name, reads option/value pairs
// into one request, and either deletes a label format or adds one (which
// first deletes any format of the same name). Misuse of the command line
// ends in the help text with status 0; a failed operation ends with -1.

#include "paper_size_tool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install_root.h"
#include "label_edit.h"
#include "label_id.h"
#include "label_lines.h"
#include "model_lock.h"
#include "outside_program.h"
#include "text_copy.h"
#include "vomodel.h"

namespace {

constexpr char kToolVersion[] = "v 1.0";
constexpr char kRightsNotice[] = "Copyright (C) 2026 the label printer driver authors";

// The options, recognised by their first two characters in this order.
enum Option { OPT_PRINTER, OPT_NAME, OPT_DELETE, OPT_WIDTH, OPT_HEIGHT, OPT_COUNT };
const char *const tblOptions[OPT_COUNT] = {"-P", "-n", "-d", "-w", "-h"};

// 'StoreText()' - Check a text value's length (1 to nMax bytes) and store it.
bool StoreText(char *pszField, std::size_t nSize, const char *pszValue, std::size_t nMax) {
  std::size_t length = strnlen(pszValue, nMax + 1);
  return length > 0 && length <= nMax && VoCopyText(pszField, nSize, pszValue, length);
}

// 'StoreLabelName()' - A label name: 1 to 32 bytes. A name to add holds no
// line feed, which would split the lines of the files it is written into; a
// name to delete may (no file holds it, so the deletion finds nothing).
bool StoreLabelName(LabelRequest &request, const char *pszValue, bool bAdd) {
  if (bAdd && std::strchr(pszValue, '\n') != nullptr) return false;
  return StoreText(request.szLabel, sizeof request.szLabel, pszValue, kMaxLabelName);
}

// 'StoreSize()' - A width or height: 1 to 32 bytes whose base-10 reading is
// greater than 0.
bool StoreSize(std::int64_t *pnField, const char *pszValue) {
  std::size_t length = strnlen(pszValue, kMaxNumberText + 1);
  if (length == 0 || length > kMaxNumberText) return false;
  long long value = std::strtoll(pszValue, nullptr, 10);  // saturates at the 64-bit limits
  if (value <= 0) return false;
  *pnField = value;
  return true;
}

// 'NameHoldsIdentifier()' - Whether a label name holds an identifier's
// shape anywhere. A removal takes every line that holds a format's
// identifier, so a format named so would lose its lines with the format
// whose identifier it holds: such a name cannot be added.
bool NameHoldsIdentifier(const char *pszName) {
  const char *end = pszName + std::strlen(pszName);
  for (const char *p = pszName; (p = FindLabelMagicIn(p, static_cast<std::size_t>(end - p)));
       ++p) {
    if (IsLabelIdShape(p, static_cast<std::size_t>(end - p))) return true;
  }
  return false;
}

}  // namespace

void DisplayHelp(LabelRequest request) {
  const char *display = VoDisplayName(request.szModel);
  std::fputs("===========================\n", stdout);
  std::printf(" LPRng Paper Size Tool (%s)\t%s\n", kToolVersion, kRightsNotice);
  std::printf(
      " Usage: vopapertoollpr_xxxx -P XJ-xxxx Printer Name [-n add a Lable Format Name "
      "(<=%d bytes) -w Media Width(unit:mm) -h Media Height(unit:mm)]/[-d delete Lable "
      "Format Name]\n",
      static_cast<int>(kMaxLabelName));
  std::fputs(" For example:\n", stdout);
  std::fputs(
      " 1. Add a new Label Format with \"New Label Format\" name and 29mm width and 70mm "
      "length:\n",
      stdout);
  std::printf("\t\"vopapertoollpr_%s -P %s -n New\\ Label\\ Format -w 29 -h 70\" [enter]\n\n",
              request.szModel, display);
  std::fputs(" 2. Remove the Label Format with \"New Label Format\" name:\n", stdout);
  std::printf("\t\"vopapertoollpr_%s -P %s -d New\\ Label\\ Format\" [enter]\n\n",
              request.szModel, display);
  std::fputs("===========================\n", stdout);
}

int VoPaperToolMain(int argc, char **argv) {
  static LabelRequest request;  // 3 KiB: kept off the stack, zero at start
  std::memset(&request, 0, sizeof request);
  bool given[OPT_COUNT] = {};

  const char *program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";
  const VoModel *model = VoFindModel(program, VO_TOOL_PAPERTOOL);
  if (model == nullptr) {
    std::printf("%s is invalid.\n\n", program);
    return 0;
  }
  VoCopyText(request.szModel, sizeof request.szModel, model->pszCode,
             std::strlen(model->pszCode));

  // Option/value pairs; an even count, an unknown option or a refused value
  // ends in the help.
  bool valid = argc % 2 == 1;
  for (int i = 1; valid && i + 1 < argc; i += 2) {
    const char *option = argv[i];
    const char *value = argv[i + 1];
    int which = 0;
    while (which < OPT_COUNT && std::strncmp(option, tblOptions[which], 2) != 0) ++which;
    switch (which) {
      case OPT_PRINTER:
        valid = StoreText(request.szPrinter, sizeof request.szPrinter, value, kMaxPrinterName);
        break;
      case OPT_NAME:
      case OPT_DELETE:
        valid = StoreLabelName(request, value, which == OPT_NAME);
        break;
      case OPT_WIDTH:
        valid = StoreSize(&request.nWidth, value);
        break;
      case OPT_HEIGHT:
        valid = StoreSize(&request.nHeight, value);
        break;
      default:
        valid = false;
    }
    if (valid) given[which] = true;
  }

  // Add: -P -n -w -h. Delete: -P -d (a -w or -h beside it is ignored).
  bool add = valid && given[OPT_PRINTER] && given[OPT_NAME] && !given[OPT_DELETE] &&
             given[OPT_WIDTH] && given[OPT_HEIGHT] &&
             LabelSizeFits(request.nWidth, request.nHeight) &&
             !NameHoldsIdentifier(request.szLabel);
  bool remove = valid && given[OPT_PRINTER] && !given[OPT_NAME] && given[OPT_DELETE];
  if (!add && !remove) {
    DisplayHelp(request);
    return 0;
  }

  // Root starts no outside program that another hand could have changed.
  char cups[kVoPapertoolPathSize];
  std::string why;
  if (::geteuid() == 0 &&
      VoModelPath(VO_FILE_PAPERTOOLCUPS, request.szModel, cups, sizeof cups) == 0 &&
      CheckOutsideProgramOwner(cups, kVoInstallRoot, &why) != 0) {
    std::printf("%s\n", why.c_str());
    return -1;
  }

  // The change: under the model's lock from the outside program's first
  // call to the last rename, so that the program hears of the changes in the
  // order in which the files take them; the lock is released before
  // anything is printed. A run that cannot take it tells the program nothing.
  int result, error;
  {
    ModelLock lock;
    if (lock.LockModel(request.szModel, kVoLockWaitSeconds) != LockState::kHeld) {
      std::printf("%s: %s\n", lock.subject().c_str(), lock.why().c_str());
      return -1;
    }
    result = remove ? RemoveLable(request, &error) : AddLable(request, &error);
  }

  // A failed removal, alone or within an add (-3), prints the system's
  // text of its error.
  if (remove) {
    if (result == -1) std::printf("%s\n", std::strerror(error));
    if (result == -1 || result == -2) return -1;
    if (result == 1) std::printf("Not found '%s'\n", request.szLabel);
    return 0;
  }
  if (result == -3) std::printf("%s\n", std::strerror(error));
  if (result == -1 && error == EEXIST)
    std::printf("Not added '%s': the model's files hold its new identifier already; add it "
                "again\n",
                request.szLabel);
  return result == 0 ? 0 : -1;
}
