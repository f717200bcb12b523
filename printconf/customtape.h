// customtape.h - The settings tool's list of the model's custom label formats.
//
// The function file lists each custom label format as its identifier, "/"
// and its name. The list keeps them in file order; the first of two entries
// with the same name or the same identifier wins. The media option selects a
// custom label by name; the settings file names it by identifier.
//
// A function file may list hundreds of thousands of formats, so the list
// costs little more than the entries themselves. Its texts are not copied
// when they can be pointed at: the list's text is the function file's
// guarded mapping (when the file was mapped) followed by an arena of the
// list's own, and each element is an 8-byte record of where its identifier
// and its name lie in that text. Duplicates are found through two hash
// tables of element numbers, built when additions need them and released
// after a batch of additions.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr std::size_t kTapeMaxField = 32;       // bytes of a name or identifier
inline constexpr std::size_t kLabelNameScratch = 101;  // parse: 100 + NUL
inline constexpr std::size_t kLabelIdScratch = 16;     // parse: 15 + NUL

// One custom label format: where its texts lie in the list's text.
struct TapeEntry {
  std::uint32_t textOffset;  // the identifier's first byte
  std::uint8_t idLength;     // bytes of the identifier (at most 32)
  std::uint8_t nameLength;   // bytes of the name (at most 32)
  std::uint8_t nameSkip;     // bytes from the identifier's start to the name's
  std::uint8_t spare;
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

// 'HashTapeText()' - Hash of a name or an identifier of known length, eight
// bytes at a time; the last eight bytes overlap the ones before, so nothing
// beyond the text is read.
inline std::uint64_t HashTapeText(const char *p, std::size_t n) {
  auto load64 = [](const char *q) {
    std::uint64_t v;
    std::memcpy(&v, q, sizeof v);
    return v;
  };
  auto load32 = [](const char *q) {
    std::uint32_t v;
    std::memcpy(&v, q, sizeof v);
    return static_cast<std::uint64_t>(v);
  };
  auto mix = [](std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
  };
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ (n * 0xFF51AFD7ED558CCDULL);
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = mix(h, load64(p + i));
    h = mix(h, load64(p + n - 8));
  } else if (n >= 4) {
    h = mix(h, load32(p) | (load32(p + n - 4) << 32));
  } else if (n > 0) {
    h = mix(h, static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) |
                   static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
                   static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
  }
  h *= 0x94D049BB133111EBULL;
  return h ^ (h >> 29);
}

// The custom label list. All its memory (and its mapping) is released only
// by clear_tapelist() (or process exit).
struct TapeList {
  TapeEntry *entries;     // the formats in the order they were added, then staged ones
  std::int32_t count;     // number of elements
  std::int32_t selected;  // index of the custom label chosen as media, or -1

  std::int32_t capacity;     // elements the entries array has room for
  std::int32_t stagedCount;  // formats staged behind the elements

  // The text: offsets below mappedSize are in the mapped function file, the
  // ones above it in the arena.
  const char *mapped;      // guarded mapping of the function file, or null
  std::size_t mappedSize;  // bytes mapped
  char *arena;             // texts of formats that are not in the mapping
  std::size_t arenaUsed;   // bytes of the arena in use
  std::size_t arenaSize;   // bytes allocated

  // Duplicate index, in one block: the name table, then the identifier
  // table, each slot an element number + 1 above tagBits bits of hash (0
  // for an empty slot). Absent (slotCount 0) until an addition needs it.
  std::uint32_t *nameSlots;
  std::uint32_t *idSlots;
  std::uint32_t slotCount;  // slots in each table
  std::uint32_t slotLimit;  // elements the tables take before they grow
  std::uint32_t tagBits;    // low bits of a slot that hold hash bits

  // The formats of the mapping are not in the list yet: a full listing reads
  // them from the mapping itself. Any addition first puts them in the list.
  bool deferred;

  // 'TextAt()' - The text at an offset of the list's text.
  const char *TextAt(std::uint32_t nOffset) const {
    return nOffset < mappedSize ? mapped + nOffset : arena + (nOffset - mappedSize);
  }
  // 'Identifier()' / 'Name()' - The texts of an element (or a staged format).
  std::string_view Identifier(std::int32_t k) const {
    const TapeEntry &e = entries[k];
    return {TextAt(e.textOffset), e.idLength};
  }
  std::string_view Name(std::int32_t k) const {
    const TapeEntry &e = entries[k];
    return {TextAt(e.textOffset) + e.nameSkip, e.nameLength};
  }
};

extern TapeList g_tapelist;

// 'add_tape()' - Add a format at the end of the list.
//
// Returns the new count; the unchanged count when the name or the identifier
// is listed already; -1 when either is longer than 32 bytes or memory runs
// out (the list is then unchanged). Formats still staged are added first.
int add_tape(TapeList *pList, const char *pszName, const char *pszIdentifier);

// 'StageTape()' - Put a format, given by its name's and its identifier's
// bytes, in line for the next AddStagedTapes(); its texts are copied.
//
// Returns 0, or -1 (nothing staged) when the name or the identifier is
// longer than 32 bytes or memory runs out. The list itself is unchanged.
int StageTape(TapeList *pList, const char *pName, std::size_t nNameLength,
              const char *pIdentifier, std::size_t nIdLength);

// 'AttachTapeText()' - Make a guarded mapping of the function file the
// start of an empty list's text, so that StageMappedTape() can point into
// it; the list then owns the mapping. False (nothing changed) when the
// list is not empty or the mapping is too large for 32-bit offsets.
bool AttachTapeText(TapeList *pList, const char *pMapped, std::size_t nSize);

// 'StageMappedTape()' - StageTape() for a format whose identifier and name
// lie in the attached mapping, without copying them.
int StageMappedTape(TapeList *pList, const char *pIdentifier, std::size_t nIdLength,
                    const char *pName, std::size_t nNameLength);

// 'AddStagedTapes()' - Add the staged formats in the order they were staged,
// each as add_tape() would, with one index build for them all. Returns the
// new count. When the index cannot be built for lack of memory, none of
// them is added and the list stays as it was.
int AddStagedTapes(TapeList *pList);

// 'TakeDeferredTapes()' - Put the formats of a deferred list's mapping (see
// labelstream.h) in the list, in file order; nothing when it is not
// deferred. Every addition does this first; a reader of the elements calls
// it before it looks at them.
void TakeDeferredTapes(TapeList *pList);

// 'TapeTextLost()' - The function file's path when the file shrank under
// the list's mapping (its texts can no longer be trusted), otherwise null.
const char *TapeTextLost(const TapeList *pList);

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
