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
// recorded length, so a name may itself hold "/", ":" or blanks. Every
// reader of such lines is ReadLabelLine(); its rules name what the readers
// differ in.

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

// What distinguishes the readers of custom label lines. Every reader finds
// the first magic of the text and reads the recorded name length; the name
// is cut to that length, or ends with the line (or the text) first.
struct LabelLineRules {
  // The character behind the identifier must be "/" (the settings tool's
  // list); otherwise it is not examined.
  bool slashRequired;
  // The identifier's 15 characters must all stand before the line's end.
  bool wholeIdentifier;
  // The width and height fields must read as hexadecimal too (catalogue).
  bool sizeFields;
  // The largest recorded name length that is taken.
  long maxNameLength;
};

// The settings tool's list (and the listing): "/" behind the identifier, a
// name of at most 100 bytes recorded.
inline constexpr LabelLineRules kListRules = {true, false, false, 100};
// The label format tool's lookup by name: any recorded length.
inline constexpr LabelLineRules kLookupRules = {false, true, false, 255};
// The label catalogue: the size fields too, a name of at most 99 bytes.
inline constexpr LabelLineRules kCatalogueRules = {false, false, true, 99};

// Where the fields of a custom label line lie in its text.
struct LabelFields {
  const char *identifier;  // the magic; kLabelIdLength characters under wholeIdentifier
  const char *name;        // nameLength bytes
  std::size_t nameLength;
  long width;   // read under sizeFields only
  long height;  // read under sizeFields only
};

// 'ReadLabelLine()' - Read the custom label of a text of nLength bytes that
// need not be terminated (the caller cuts it where searches stop, at a zero
// byte). Returns -1 for an empty text, 0 when it holds no custom label under
// the rules, 1 when *pFields was filled.
int ReadLabelLine(const char *pText, std::size_t nLength, const LabelLineRules &rules,
                  LabelFields *pFields);

// 'FindLabelMagicIn()' - First occurrence of the magic in a text of nLength
// bytes that need not be terminated, or null.
const char *FindLabelMagicIn(const char *pText, std::size_t nLength);

// 'IsLabelIdShape()' - Whether the nLength bytes at p begin with the shape
// of an identifier as the tools write it: the magic and twelve upper-case
// hexadecimal digits.
bool IsLabelIdShape(const char *p, std::size_t nLength);

// 'ReadHexField()' - Read nDigits hexadecimal digits at p into *pnValue.
//
// Returns 0, or -1 when one of the characters is not a hexadecimal digit
// (the text's terminator is not one, so a short text is refused safely).
int ReadHexField(const char *p, int nDigits, long *pnValue);
