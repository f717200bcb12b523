// label_lines.cpp - The size rule of a custom label format and the two data
// lines that an addition writes for it.

#include "label_lines.h"

#include <cstdio>

#include "label_id.h"
#include "line_piece.h"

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

}  // namespace

bool LabelSizeFits(std::int64_t nWidth, std::int64_t nHeight) {
  return nWidth >= 1 && nWidth <= kLabelMaxWidth && nHeight >= 1 &&
         DotsOf(nHeight - kLengthAllowance) < 2147483648.0;
}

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
