// label_id.h - The custom label identifier: making it and reading it back.
//
// A custom label format carries a 15-character identifier, made once when the
// format is added, that keys its lines in every model file:
//
//   offset 0-2   "VoL"        magic
//   offset 3-4   %02X         name length in bytes
//   offset 5-6   %02X         width in millimetres (0 to 255)
//   offset 7-9   %03X         height in millimetres, modulo 4096
//   offset 10    %01X         clock seconds, modulo 16
//   offset 11-14 %04X         clock microseconds, modulo 65536
//
// In the function file and the paper information file the identifier is
// followed by "/" and the name (offset 16 on). Readers cut the name by the
// recorded length, so a name may itself hold "/", ":" or blanks.

#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kLabelMagic[] = "VoL";
inline constexpr std::size_t kLabelMagicLength = 3;
inline constexpr std::size_t kLabelIdLength = 15;      // without terminator
inline constexpr std::size_t kLabelIdBufferSize = 16;  // with terminator
inline constexpr std::size_t kLabelNameOffset = 16;    // name after id and "/"
inline constexpr std::size_t kLabelLengthOffset = 3;   // fields, from the magic
inline constexpr std::size_t kLabelWidthOffset = 5;
inline constexpr std::size_t kLabelHeightOffset = 7;
inline constexpr std::int64_t kLabelMaxWidth = 255;  // two hex digits

// 'MakeLabelId()' - Make an identifier from a name length, a size and a clock
// reading. pszBuf receives 15 characters and a terminator (nSize >= 16).
// Returns 0, or -1 when the name length or width does not fit its two digits
// or the buffer is too small (nothing is written then).
int MakeLabelId(char *pszBuf, std::size_t nSize, std::size_t nNameLength, std::int64_t nWidth,
                std::int64_t nHeight, std::int64_t nSeconds, std::int64_t nMicroseconds);

// 'MakeLabelIdNow()' - MakeLabelId() with one reading of the wall clock.
int MakeLabelIdNow(char *pszBuf, std::size_t nSize, std::size_t nNameLength,
                   std::int64_t nWidth, std::int64_t nHeight);

// 'FindLabelMagic()' - First occurrence of the magic in a text, or null.
const char *FindLabelMagic(const char *pszText);

// 'FindLabelMagicIn()' - FindLabelMagic() over a text of nLength bytes
// that need not be terminated.
const char *FindLabelMagicIn(const char *pText, std::size_t nLength);

// 'IsLabelIdShape()' - Whether the nLength bytes at p begin with the shape
// of an identifier as the tools write it: the magic and twelve upper-case
// hexadecimal digits.
bool IsLabelIdShape(const char *p, std::size_t nLength);

// 'LabelLineName()' - Where the name of an identifier line lies: nLength
// bytes from offset 16 of pszMagic, or fewer where the line (up to its line
// feed or its end) ends first. *pnFound receives the number of bytes found.
const char *LabelLineName(const char *pszMagic, std::size_t nLength, std::size_t *pnFound);

// 'LabelLineNameIn()' - LabelLineName() where the text ends nAvailable
// bytes after the magic instead of at a terminator.
const char *LabelLineNameIn(const char *pMagic, std::size_t nAvailable, std::size_t nLength,
                            std::size_t *pnFound);

// 'ReadHexField()' - Read nDigits hexadecimal digits at p into *pnValue.
//
// Returns 0, or -1 when one of the characters is not a hexadecimal digit
// (the text's terminator is not one, so a short text is refused safely).
int ReadHexField(const char *p, int nDigits, long *pnValue);
