// label_lines.h - The size rule of a custom label format and the two data
// lines that an addition writes for it: the paper information line, in
// printer dots, and the imaging-area line, in points.

#pragma once

#include <cstdint>
#include <string>

// 'LabelSizeFits()' - Whether a format of this size can be recorded: the
// width (1 to 255 mm) fits the identifier's two hexadecimal digits, and the
// height's printable length in dots (less the 6 mm allowance) a signed
// 32-bit number.
bool LabelSizeFits(std::int64_t nWidth, std::int64_t nHeight);

// 'PaperInfLine()' - "<id>/<name>:\t<width dots>\t<length dots>\n": the
// printable width and length at 300 dpi, less the 3 mm and 6 mm allowances.
std::string PaperInfLine(const char *pszIdentifier, const char *pszName, std::int64_t nWidth,
                         std::int64_t nHeight);

// 'ImagingAreaLine()' - "<id>:\t<left>\t<bottom>\t<right>\t<top>\n": the
// printable area in points, less the side and end margins.
std::string ImagingAreaLine(const char *pszIdentifier, std::int64_t nWidth,
                            std::int64_t nHeight);
