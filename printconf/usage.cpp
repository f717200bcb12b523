// usage.cpp - The settings tool's usage text.
//
// The short form shows the command pattern only. The full form lists the
// options from CutAtEnd on with every item (enabled or not), the model's
// custom label formats after the last row's items, and the -rcfile option.

#include "usage.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "customtape.h"

// First row that the listing shows: Copies, Language and CutLabel are not
// listed.
static constexpr int kFirstListedRow = 3;

// Bytes of listing gathered before they are written.
static constexpr std::size_t kListingBlockSize = 64 * 1024;

// The custom label lines of the listing, "   %-9s : %s\n" each with both
// fields the name. A list may hold many thousands, so the lines are put
// together in a block and written a block at a time.
class LabelLines {
 public:
  explicit LabelLines(std::FILE *out) : out_(out) {}
  LabelLines(const LabelLines &) = delete;
  LabelLines &operator=(const LabelLines &) = delete;
  ~LabelLines() { Flush(); }

  // 'Add()' - One line for a name of at most 32 bytes.
  void Add(const char *name, std::size_t length) {
    if (p_ + kLineRoom > block_ + sizeof block_) Flush();
    std::memcpy(p_, kLead, sizeof kLead - 1);
    p_ += sizeof kLead - 1;
    std::memcpy(p_, name, length);
    p_ += length;
    std::memcpy(p_, kPad, kNameWidth);
    if (length < kNameWidth) p_ += kNameWidth - length;
    std::memcpy(p_, kSeparator, sizeof kSeparator - 1);
    p_ += sizeof kSeparator - 1;
    std::memcpy(p_, name, length);
    p_ += length;
    *p_++ = '\n';
  }

 private:
  void Flush() {
    std::fwrite(block_, 1, static_cast<std::size_t>(p_ - block_), out_);
    p_ = block_;
  }

  static constexpr char kLead[] = "   ";
  static constexpr char kPad[] = "         ";  // up to the 9-byte field width
  static constexpr char kSeparator[] = " : ";
  static constexpr std::size_t kNameWidth = sizeof kPad - 1;
  // Room that one line may use: lead, name, padding, separator, name, line
  // feed, each written whole.
  static constexpr std::size_t kLineRoom =
      sizeof kLead + kLabelMaxField + sizeof kPad + sizeof kSeparator + kLabelMaxField + 1;

  std::FILE *out_;
  char block_[kListingBlockSize];
  char *p_ = block_;
};

// 'ListCustomLabels()' - The custom label lines, in the list's order.
static void ListCustomLabels(std::FILE *out) {
  LabelLines lines(out);
  for (std::int32_t k = 0; k < g_tapelist.count; ++k) {
    std::string_view name = g_tapelist.Name(k);
    lines.Add(name.data(), name.size());
  }
}

int VoCaption(const char *pszProgram, std::FILE *out, const char *pszPrinter,
              const RcInfo *pRcInfo, int bShort) {
  if (pszPrinter != nullptr)
    std::fprintf(out, "Usage on %s:\n", pszPrinter);
  else
    std::fputs("Usage:\n", out);
  std::fprintf(out, "%s -P %s <[option command] [setting]>...\n\n", pszProgram,
               pszPrinter != nullptr ? pszPrinter : "[printer name]");
  if (bShort != 0 || pRcInfo == nullptr) return 0;

  for (int i = kFirstListedRow; i < pRcInfo->nParamCount && i < kParamCount; ++i) {
    const ParamEntry &row = pRcInfo->pParams[i];
    if (row.pszCommand == nullptr) continue;
    std::fprintf(out, " %-6s : %s\n", row.pszCommand, row.pszParam);
    if (row.nItemCount == 0) {
      std::fputs("   numerical value\n", out);
      continue;
    }
    for (int k = 0; k < row.nItemCount; ++k)
      std::fprintf(out, "   %-9s : %s\n", row.ppszCmdItem[k], row.ppszPrmItem[k]);
  }

  ListCustomLabels(out);

  std::fprintf(out, " %-6s \n", "-rcfile");
  std::fprintf(out, "   %-9s\n", "The rc file full path");
  return 0;
}
