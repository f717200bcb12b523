// customtape.h - The settings tool's list of the model's custom label formats.
//
// The function file lists each custom label format as its identifier, "/"
// and its name. The list keeps them in file order; the first of two entries
// with the same name or the same identifier wins. The media option selects a
// custom label by name; the settings file names it by identifier.

#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kTapeFieldSize = 33;      // 32 bytes + NUL
inline constexpr std::size_t kTapeMaxField = 32;
inline constexpr std::size_t kLabelNameScratch = 101;  // parse: 100 + NUL
inline constexpr std::size_t kLabelIdScratch = 16;     // parse: 15 + NUL

// One custom label format, held by value.
struct TapeEntry {
  char name[kTapeFieldSize];        // the format's name
  char identifier[kTapeFieldSize];  // its custom label identifier
};

// The custom label list. entries grows with the list and is released only
// by process exit. The index fields make additions linear overall: the array
// grows geometrically and duplicate names and identifiers are found through
// two open-addressing hash tables rather than by scanning the list.
struct TapeList {
  TapeEntry *entries;      // the formats in the order they were added
  std::int32_t count;      // number of elements
  std::int32_t selected;   // index of the custom label chosen as media, or -1
  std::int32_t capacity;   // elements the array has room for
  std::int32_t slotCount;  // slots in each hash table (a power of two), or 0
  std::int32_t *nameSlots; // element index + 1 by name hash; 0 is empty
  std::int32_t *idSlots;   // element index + 1 by identifier hash; 0 is empty
};

extern TapeList g_tapelist;

// 'add_tape()' - Add a format at the end of the list.
//
// Returns the new count; the unchanged count when the name or the identifier
// is listed already; -1 when either is longer than 32 bytes or memory runs
// out (the list is then unchanged).
int add_tape(TapeList *pList, const char *pszName, const char *pszIdentifier);

// 'clear_tapelist()' - Release a list's memory and empty it (selected = 0).
void clear_tapelist(TapeList *pList);

// 'GetLabel_name_id()' - Read a custom label line from its magic on.
//
// pszName receives up to 100 bytes and a terminator (kLabelNameScratch),
// pszIdentifier 15 characters and a terminator (kLabelIdScratch).
// Returns -1 for an empty text, 0 when it holds no custom label, 1 when
// both buffers were filled.
int GetLabel_name_id(const char *pszText, char *pszName, char *pszIdentifier);
