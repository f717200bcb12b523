// label_edit.h - The data lines that adding a custom label format writes.

#pragma once

#include <cstdint>
#include <string>

// 'PaperInfLine()' - "<id>/<name>:\t<width dots>\t<length dots>\n": the
// printable width and length at 300 dpi, less the 3 mm and 6 mm allowances.
std::string PaperInfLine(const char *pszIdentifier, const char *pszName, std::int64_t nWidth,
                         std::int64_t nHeight);

// 'ImagingAreaLine()' - "<id>:\t<left>\t<bottom>\t<right>\t<top>\n": the
// printable area in points, less the side and end margins.
std::string ImagingAreaLine(const char *pszIdentifier, std::int64_t nWidth,
                            std::int64_t nHeight);

// 'LabelHeightFits()' - Whether a height's printable length in dots (less
// the 6 mm allowance) fits a signed 32-bit number.
bool LabelHeightFits(std::int64_t nHeight);
