// customtape.h - The settings tool's list of the model's custom label formats.
//
// The function file lists each custom label format as its identifier, "/"
// and its name. The list keeps them in file order; the first of two entries
// with the same name or the same identifier wins. The media option selects a
// custom label by name; the settings file names it by identifier.
//
// A function file may list hundreds of thousands of formats, so the list
// costs little more than the file itself. The list owns the function file's
// bytes, read whole by the loader, and each element is an 8-byte record of
// where its identifier and its name lie in them; a format added from
// elsewhere is copied into an arena of the list's own behind them. An exact
// duplicate index (two open-addressing tables of element numbers, one for
// names and one for identifiers) finds the first equal entry.
//
// When memory runs out, only the format being added is left out; the list
// stays as it was and takes the next one as usual.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "file_read.h"
#include "label_id.h"

inline constexpr std::size_t kLabelMaxField = 32;  // bytes of a name or identifier

// One custom label format: where its texts lie in the list's text.
struct TapeEntry {
  std::uint32_t textOffset;  // the identifier's first byte
  std::uint8_t idLength;     // bytes of the identifier (at most 32)
  std::uint8_t nameLength;   // bytes of the name (at most 32)
  std::uint8_t nameSkip;     // bytes from the identifier's start to the name's
  std::uint8_t spare;
};

// The custom label list. All its memory is released only by
// clear_tapelist() (or process exit).
struct TapeList {
  TapeEntry *entries;     // the formats in the order they were added
  std::int32_t count;     // number of elements
  std::int32_t selected;  // index of the custom label chosen as media, or -1

  std::int32_t capacity;  // elements the entries array has room for

  // The text: offsets below textSize are in the function file's bytes, the
  // ones above it in the arena.
  char *text;             // the function file's bytes (owned), or null
  std::size_t textSize;   // their count
  char *arena;            // texts of formats that are not in the file's bytes
  std::size_t arenaUsed;  // bytes of the arena in use
  std::size_t arenaSize;  // bytes allocated

  // Duplicate index, in one block: the name table, then the identifier
  // table, each slot an element number + 1 above tagBits bits of hash (0
  // for an empty slot).
  std::uint32_t *nameSlots;
  std::uint32_t *idSlots;
  std::uint32_t slotCount;  // slots in each table
  std::uint32_t slotLimit;  // elements the tables take before they grow
  std::uint32_t tagBits;    // low bits of a slot that hold hash bits

  // 'TextAt()' - The text at an offset of the list's text.
  const char *TextAt(std::uint32_t nOffset) const {
    return nOffset < textSize ? text + nOffset : arena + (nOffset - textSize);
  }
  // 'Identifier()' / 'Name()' - The texts of an element.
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
// out (the list is then unchanged). Neither tool calls it (the loader adds
// through a LabelAdder): it is the one-at-a-time reference with which the
// unit tests and the fuzz targets fill lists and check the loader.
int add_tape(TapeList *pList, const char *pszName, const char *pszIdentifier);

// 'ReserveLabels()' - Make room for nCount formats in all, so that the list
// need not grow while they are added; where the memory cannot be had, the
// list grows as usual instead.
void ReserveLabels(TapeList *pList, std::size_t nCount);

// 'AttachLabelText()' - Give an empty list the function file's bytes, so that
// a LabelAdder can point into them. False (the bytes stay with the
// caller) when the list is not empty or the text is too large for the
// list's 32-bit offsets.
bool AttachLabelText(TapeList *pList, FileText *pText);

// Adds the formats of custom label lines to a list in order, each as
// add_tape() would (texts that lie in the list's text are pointed at, others
// copied). Each format is hashed, and its slots in the duplicate index
// fetched, a few formats before it is added, so that the index reads of
// several formats are under way at once; the list holds every format given
// once Finish() has run, which the destructor does too.
class LabelAdder {
 public:
  explicit LabelAdder(TapeList *pList) : list_(pList) {}
  LabelAdder(const LabelAdder &) = delete;
  LabelAdder &operator=(const LabelAdder &) = delete;
  ~LabelAdder() { Finish(); }

  // 'Add()' - Add the format of a custom label line's fields.
  void Add(const LabelFields &fields);
  // 'Finish()' - Add the formats still pending.
  void Finish();

 private:
  static constexpr int kLookAhead = 16;  // formats hashed ahead of the one added
  struct Pending {
    std::string_view name;
    std::string_view id;
    std::uint64_t nameHash;
    std::uint64_t idHash;
  };
  void AddOldest();

  TapeList *list_;
  Pending ring_[kLookAhead];
  int head_ = 0;
  int pending_ = 0;
};

// Which text of a format a lookup compares.
enum class LabelKey { kName, kIdentifier };

// 'FindLabel()' - Index of the element whose name or identifier equals the
// text (through the duplicate index), or -1.
std::int32_t FindLabel(const TapeList *pList, std::string_view text, LabelKey key);

// 'clear_tapelist()' - Release a list's memory and empty it (selected = 0).
void clear_tapelist(TapeList *pList);

// 'GetLabel_name_id()' - Read a custom label line from its magic on.
//
// pszName receives up to 100 bytes and a terminator, pszIdentifier 15
// characters and a terminator (kLabelIdBufferSize). Returns -1 for an empty
// text, 0 when it holds no custom label, 1 when both buffers were filled.
// Neither tool calls it (the loader reads lines with ReadLabelLine() under
// kListRules): it is the line-at-a-time reference that the unit tests and
// the fuzz target check the loader's reading against.
int GetLabel_name_id(const char *pszText, char *pszName, char *pszIdentifier);
