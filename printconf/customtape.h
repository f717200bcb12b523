// customtape.h - The settings tool's list of the model's custom label formats.
//
// The function file lists each custom label format as its identifier, "/"
// and its name. The list keeps them in file order; the first of two entries
// with the same name or the same identifier wins. The media option selects a
// custom label by name; the settings file names it by identifier.
//
// A function file may list hundreds of thousands of formats, so the list
// costs little more than the file itself: the texts live in one arena, one
// record per format (the identifier's length in a byte, then
// "<identifier>\0<name>\0"), and each element is a single pointer into it.
// Duplicates are found through two hash tables of arena offsets, built when
// additions need them. A batch of additions builds them once, and their
// memory then becomes the elements' array, so that loading a function file
// never holds the tables and a separate array at once.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr std::size_t kTapeMaxField = 32;       // bytes of a name or identifier
inline constexpr std::size_t kLabelNameScratch = 101;  // parse: 100 + NUL
inline constexpr std::size_t kLabelIdScratch = 16;     // parse: 15 + NUL

// One custom label format: its identifier, in the list's arena between the
// length byte of its record and the format's name.
struct TapeEntry {
  const char *identifier;  // the format's custom label identifier

  std::size_t idLength() const { return static_cast<unsigned char>(identifier[-1]); }
  // The format's name.
  const char *name() const { return identifier + idLength() + 1; }
};

// 'CopyTapeText()' - Copy a name or an identifier (at most 32 bytes) in at
// most two fixed-size moves, reading and writing only its nLength bytes.
inline void CopyTapeText(char *pDest, const char *pSource, std::size_t nLength) {
  if (nLength >= 16) {
    std::memcpy(pDest, pSource, 16);
    std::memcpy(pDest + nLength - 16, pSource + nLength - 16, 16);
  } else if (nLength >= 8) {
    std::memcpy(pDest, pSource, 8);
    std::memcpy(pDest + nLength - 8, pSource + nLength - 8, 8);
  } else if (nLength >= 4) {
    std::memcpy(pDest, pSource, 4);
    std::memcpy(pDest + nLength - 4, pSource + nLength - 4, 4);
  } else {
    for (std::size_t i = 0; i < nLength; ++i) pDest[i] = pSource[i];
  }
}

// The custom label list. All its memory is released only by clear_tapelist()
// (or process exit).
struct TapeList {
  TapeEntry *entries;     // the formats in the order they were added
  std::int32_t count;     // number of elements
  std::int32_t selected;  // index of the custom label chosen as media, or -1

  std::int32_t capacity;     // elements the entries array has room for
  char *arena;               // the records of the elements, then staged ones
  std::size_t arenaUsed;     // bytes of the elements' records
  std::size_t arenaStaged;   // bytes of staged records behind them
  std::size_t arenaSize;     // bytes allocated
  std::int32_t stagedCount;  // records staged

  // Duplicate index, in one block: the name table, then the identifier
  // table, each slot an arena offset + 1 above tagBits bits of hash (0 for
  // an empty slot). Absent (slotCount 0) until an addition needs it.
  std::uint32_t *nameSlots;
  std::uint32_t *idSlots;
  std::uint32_t slotCount;  // slots in each table
  std::uint32_t slotLimit;  // elements the tables take before they grow
  std::uint32_t tagBits;    // low bits of a slot that hold hash bits
};

extern TapeList g_tapelist;

// 'add_tape()' - Add a format at the end of the list.
//
// Returns the new count; the unchanged count when the name or the identifier
// is listed already; -1 when either is longer than 32 bytes or memory runs
// out (the list is then unchanged). Formats still staged are added first.
int add_tape(TapeList *pList, const char *pszName, const char *pszIdentifier);

// 'StageTape()' - Put a format, given by its name's and its identifier's
// bytes, in line for the next AddStagedTapes().
//
// Returns 0, or -1 (nothing staged) when the name or the identifier is
// longer than 32 bytes or memory runs out. The list itself is unchanged.
int StageTape(TapeList *pList, const char *pName, std::size_t nNameLength,
              const char *pIdentifier, std::size_t nIdLength);

// 'AddStagedTapes()' - Add the staged formats in the order they were staged,
// each as add_tape() would, with one index build for them all. Returns the
// new count. When the index cannot be built for lack of memory, none of
// them is added and the list stays as it was.
int AddStagedTapes(TapeList *pList);

// 'clear_tapelist()' - Release a list's memory and empty it (selected = 0).
void clear_tapelist(TapeList *pList);

// Where the fields of a custom label line lie in its text.
struct LabelFields {
  const char *identifier;  // its 15 characters (kLabelIdLength)
  const char *name;
  std::size_t nameLength;
};

// 'FindLabelFields()' - GetLabel_name_id() over a text of nLength bytes
// that need not be terminated and holds no zero byte, without copying:
// -1 for an empty text, 0 when it holds no custom label, 1 when *pFields
// was filled.
int FindLabelFields(const char *pText, std::size_t nLength, LabelFields *pFields);

// 'GetLabel_name_id()' - Read a custom label line from its magic on.
//
// pszName receives up to 100 bytes and a terminator (kLabelNameScratch),
// pszIdentifier 15 characters and a terminator (kLabelIdScratch).
// Returns -1 for an empty text, 0 when it holds no custom label, 1 when
// both buffers were filled.
int GetLabel_name_id(const char *pszText, char *pszName, char *pszIdentifier);
