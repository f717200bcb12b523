// customtape.cpp - The custom label list and the custom label line parse.

#include "customtape.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "label_id.h"
#include "labelstream.h"
#include "mapped_file.h"

TapeList g_tapelist = {};

namespace {

// Offsets into the list's text are 32 bits wide: the mapping takes at most
// half of that room and the arena the rest; a text that would take the
// arena further is refused like any allocation that fails.
constexpr std::size_t kTextLimit = 0xFFFFFFFFu;
constexpr std::size_t kMappedLimit = 0x7FFFFFFFu;
constexpr std::size_t kArenaMinSize = 4096;
constexpr std::int32_t kEntriesMinCapacity = 16;
// Formats hashed, and their first slots fetched, ahead of the one being
// looked up, so that the table reads of several formats are under way at
// once.
constexpr int kLookAhead = 8;
// Bytes of the mapped file that a batch reads past before it gives their
// pages back: the batch reads the file from start to end once, and what it
// has read need not stay in memory (a later touch maps it again).
constexpr std::size_t kReleaseStep = 1024 * 1024;

// 'HomeSlot()' - First slot a hash probes.
std::uint32_t HomeSlot(const TapeList *pList, std::uint64_t hash) {
  return static_cast<std::uint32_t>(((hash >> 32) * pList->slotCount) >> 32);
}

// 'Probe()' - Slot of a text in a table: the slot holding it, or the empty
// slot where it would go. The hash bits in a slot pass over most other
// texts without a look at them. bName selects the name table.
std::uint32_t Probe(const TapeList *pList, const std::uint32_t *slots, const char *pText,
                    std::size_t nLength, std::uint64_t hash, bool bName) {
  const std::uint32_t tagMask = (1U << pList->tagBits) - 1;
  const std::uint32_t tag = static_cast<std::uint32_t>(hash) & tagMask;
  std::uint32_t i = HomeSlot(pList, hash);
  for (;;) {
    std::uint32_t slot = slots[i];
    if (slot == 0) return i;
    if ((slot & tagMask) == tag) {
      std::int32_t k = static_cast<std::int32_t>((slot >> pList->tagBits) - 1);
      if ((bName ? pList->Name(k) : pList->Identifier(k)) == std::string_view(pText, nLength))
        return i;
    }
    if (++i == pList->slotCount) i = 0;
  }
}

// 'SlotValue()' - What a slot holds for element k.
std::uint32_t SlotValue(const TapeList *pList, std::int32_t k, std::uint64_t hash) {
  const std::uint32_t tagMask = (1U << pList->tagBits) - 1;
  return (static_cast<std::uint32_t>(k + 1) << pList->tagBits) |
         (static_cast<std::uint32_t>(hash) & tagMask);
}

// 'DropIndex()' - Free the index; the next addition builds a new one.
void DropIndex(TapeList *pList) {
  std::free(pList->nameSlots);
  pList->nameSlots = nullptr;
  pList->idSlots = nullptr;
  pList->slotCount = 0;
  pList->slotLimit = 0;
}

// 'EnsureIndex()' - Have an index that takes nNeed elements. A new one is
// built for nRoom (>= nNeed) elements, at most two thirds full, and holds
// the list's elements. Returns false (index unchanged) when memory runs out.
bool EnsureIndex(TapeList *pList, std::size_t nNeed, std::size_t nRoom) {
  if (pList->slotCount != 0 && nNeed <= pList->slotLimit) return true;

  std::uint64_t slotCount = static_cast<std::uint64_t>(nRoom) * 3 / 2 + 1;
  if (slotCount > UINT32_MAX) return false;
  auto *block =
      static_cast<std::uint32_t *>(std::calloc(2 * slotCount, sizeof(std::uint32_t)));
  if (block == nullptr) return false;
  std::free(pList->nameSlots);
  pList->nameSlots = block;
  pList->idSlots = block + slotCount;
  pList->slotCount = static_cast<std::uint32_t>(slotCount);
  pList->slotLimit = static_cast<std::uint32_t>(nRoom);
  pList->tagBits = 32 - static_cast<std::uint32_t>(std::bit_width(nRoom));

  // The elements are distinct: each goes to the first empty slot.
  for (std::int32_t k = 0; k < pList->count; ++k) {
    std::string_view name = pList->Name(k);
    std::string_view id = pList->Identifier(k);
    std::uint64_t nameHash = HashTapeText(name.data(), name.size());
    std::uint64_t idHash = HashTapeText(id.data(), id.size());
    pList
        ->nameSlots[Probe(pList, pList->nameSlots, name.data(), name.size(), nameHash, true)] =
        SlotValue(pList, k, nameHash);
    pList->idSlots[Probe(pList, pList->idSlots, id.data(), id.size(), idHash, false)] =
        SlotValue(pList, k, idHash);
  }
  return true;
}

// 'ReserveEntries()' - Room for nMore elements behind the elements and the
// staged formats. Returns false when memory runs out or the count would
// leave its 32 bits.
bool ReserveEntries(TapeList *pList, std::int64_t nMore) {
  std::int64_t need = static_cast<std::int64_t>(pList->count) + pList->stagedCount + nMore;
  if (need <= pList->capacity) return true;
  if (need > INT32_MAX) return false;
  std::int64_t capacity = pList->capacity > 0 ? pList->capacity : kEntriesMinCapacity;
  while (capacity < need) capacity *= 2;
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  auto *entries = static_cast<TapeEntry *>(
      std::realloc(pList->entries, sizeof(TapeEntry) * static_cast<std::size_t>(capacity)));
  if (entries == nullptr) return false;
  pList->entries = entries;
  pList->capacity = static_cast<std::int32_t>(capacity);
  return true;
}

// 'ReserveArena()' - Room for nBytes more texts in the arena; it may move,
// but offsets into it stay. Returns false (list unchanged) when memory runs
// out or the text would leave its 32-bit offsets.
bool ReserveArena(TapeList *pList, std::size_t nBytes) {
  std::size_t need = pList->arenaUsed + nBytes;
  if (need <= pList->arenaSize) return true;
  std::size_t limit = kTextLimit - pList->mappedSize;
  if (need > limit) return false;
  std::size_t size = pList->arenaSize * 2;
  if (size < kArenaMinSize) size = kArenaMinSize;
  if (size < need) size = need;
  if (size > limit) size = limit;

  auto *arena = static_cast<char *>(std::realloc(pList->arena, size));
  if (arena == nullptr) return false;
  pList->arena = arena;
  pList->arenaSize = size;
  return true;
}

// 'PutInArena()' - Copy a format's identifier and name into the arena
// (room reserved) and describe them in *pEntry.
void PutInArena(TapeList *pList, const char *pName, std::size_t nNameLength,
                const char *pIdentifier, std::size_t nIdLength, TapeEntry *pEntry) {
  char *p = pList->arena + pList->arenaUsed;
  CopyTapeText(p, pIdentifier, nIdLength);
  CopyTapeText(p + nIdLength, pName, nNameLength);
  pEntry->textOffset = static_cast<std::uint32_t>(pList->mappedSize + pList->arenaUsed);
  pEntry->idLength = static_cast<std::uint8_t>(nIdLength);
  pEntry->nameLength = static_cast<std::uint8_t>(nNameLength);
  pEntry->nameSkip = static_cast<std::uint8_t>(nIdLength);
  pEntry->spare = 0;
  pList->arenaUsed += nIdLength + nNameLength;
}

// 'ForgetStaged()' - Drop the staged formats, and their texts in the arena.
void ForgetStaged(TapeList *pList) {
  for (std::int32_t s = 0; s < pList->stagedCount; ++s) {
    std::uint32_t offset = pList->entries[pList->count + s].textOffset;
    if (offset >= pList->mappedSize) {
      pList->arenaUsed = offset - pList->mappedSize;  // the first staged one's texts on
      break;
    }
  }
  pList->stagedCount = 0;
}

}  // namespace

// 'TakeDeferredTapes()' - Put the formats of a deferred list's mapping in
// the list, in file order.
void TakeDeferredTapes(TapeList *pList) {
  if (!pList->deferred) return;
  pList->deferred = false;
  ForEachPieceLabel(pList->mapped, pList->mappedSize, [pList](const LabelFields &fields) {
    StageMappedTape(pList, fields.identifier, kLabelIdLength, fields.name, fields.nameLength);
  });
  AddStagedTapes(pList);
}

namespace {

// 'StageCheck()' - Whether one more format of these lengths may be staged.
bool StageCheck(TapeList *pList, std::size_t nNameLength, std::size_t nIdLength) {
  return nNameLength <= kTapeMaxField && nIdLength <= kTapeMaxField &&
         ReserveEntries(pList, 1);
}

}  // namespace

// 'add_tape()' - Add a format at the end of the list.
int add_tape(TapeList *pList, const char *pszName, const char *pszIdentifier) {
  std::size_t nameLength = strnlen(pszName, kTapeMaxField + 1);
  std::size_t idLength = strnlen(pszIdentifier, kTapeMaxField + 1);
  if (nameLength > kTapeMaxField || idLength > kTapeMaxField) return -1;
  TakeDeferredTapes(pList);
  if (pList->stagedCount > 0) AddStagedTapes(pList);

  // Room first, so that nothing moves between the look-up and the insert.
  // The index grows to twice the count, so additions one by one stay linear.
  std::size_t need = static_cast<std::size_t>(pList->count) + 1;
  if (!ReserveEntries(pList, 1) || !ReserveArena(pList, idLength + nameLength) ||
      !EnsureIndex(pList, need, 2 * need))
    return -1;

  // Already listed by name or by identifier: the first entry wins.
  std::uint64_t nameHash = HashTapeText(pszName, nameLength);
  std::uint64_t idHash = HashTapeText(pszIdentifier, idLength);
  std::uint32_t nameSlot = Probe(pList, pList->nameSlots, pszName, nameLength, nameHash, true);
  if (pList->nameSlots[nameSlot] != 0) return pList->count;
  std::uint32_t idSlot = Probe(pList, pList->idSlots, pszIdentifier, idLength, idHash, false);
  if (pList->idSlots[idSlot] != 0) return pList->count;

  std::int32_t k = pList->count;
  PutInArena(pList, pszName, nameLength, pszIdentifier, idLength, &pList->entries[k]);
  pList->nameSlots[nameSlot] = SlotValue(pList, k, nameHash);
  pList->idSlots[idSlot] = SlotValue(pList, k, idHash);
  return ++pList->count;
}

// 'StageTape()' - Put a format in line for the next AddStagedTapes().
int StageTape(TapeList *pList, const char *pName, std::size_t nNameLength,
              const char *pIdentifier, std::size_t nIdLength) {
  TakeDeferredTapes(pList);
  if (!StageCheck(pList, nNameLength, nIdLength) ||
      !ReserveArena(pList, nIdLength + nNameLength))
    return -1;
  PutInArena(pList, pName, nNameLength, pIdentifier, nIdLength,
             &pList->entries[pList->count + pList->stagedCount]);
  pList->stagedCount++;
  return 0;
}

// 'AttachTapeText()' - Make a mapping of the function file the list's text.
bool AttachTapeText(TapeList *pList, const char *pMapped, std::size_t nSize) {
  if (pList->mapped != nullptr || pList->count != 0 || pList->stagedCount != 0 ||
      pList->arenaUsed != 0 || nSize > kMappedLimit)
    return false;
  pList->mapped = pMapped;
  pList->mappedSize = nSize;
  return true;
}

// 'StageMappedTape()' - Stage a format whose texts lie in the mapping.
int StageMappedTape(TapeList *pList, const char *pIdentifier, std::size_t nIdLength,
                    const char *pName, std::size_t nNameLength) {
  TakeDeferredTapes(pList);
  std::size_t skip = static_cast<std::size_t>(pName - pIdentifier);
  if (skip > 0xFF || !StageCheck(pList, nNameLength, nIdLength)) return -1;
  TapeEntry &entry = pList->entries[pList->count + pList->stagedCount];
  entry.textOffset = static_cast<std::uint32_t>(pIdentifier - pList->mapped);
  entry.idLength = static_cast<std::uint8_t>(nIdLength);
  entry.nameLength = static_cast<std::uint8_t>(nNameLength);
  entry.nameSkip = static_cast<std::uint8_t>(skip);
  entry.spare = 0;
  pList->stagedCount++;
  return 0;
}

// 'AddStagedTapes()' - Add the staged formats with one index build.
int AddStagedTapes(TapeList *pList) {
  const std::int32_t first = pList->count;
  const std::int32_t end = first + pList->stagedCount;
  if (end == first) return pList->count;
  if (!EnsureIndex(pList, static_cast<std::size_t>(end), static_cast<std::size_t>(end))) {
    ForgetStaged(pList);
    return pList->count;
  }
  pList->stagedCount = 0;

  // Each staged format is looked up as add_tape() would; the ones that are
  // kept close up behind the elements, in their order.
  struct Pending {
    TapeEntry entry;
    std::uint64_t nameHash;
    std::uint64_t idHash;
  };
  Pending ahead[kLookAhead];
  int head = 0;
  int queued = 0;
  std::int32_t next = first;
  std::int32_t write = first;
  std::size_t released = 0;  // mapped bytes before this were given back
  while (queued > 0 || next < end) {
    while (queued < kLookAhead && next < end) {
      Pending &p = ahead[(head + queued) % kLookAhead];
      p.entry = pList->entries[next++];
      const char *id = pList->TextAt(p.entry.textOffset);
      p.idHash = HashTapeText(id, p.entry.idLength);
      p.nameHash = HashTapeText(id + p.entry.nameSkip, p.entry.nameLength);
      __builtin_prefetch(&pList->nameSlots[HomeSlot(pList, p.nameHash)]);
      __builtin_prefetch(&pList->idSlots[HomeSlot(pList, p.idHash)]);
      ++queued;
    }
    const Pending &p = ahead[head];
    head = (head + 1) % kLookAhead;
    --queued;

    const char *id = pList->TextAt(p.entry.textOffset);
    if (p.entry.textOffset < pList->mappedSize &&
        p.entry.textOffset - released > kReleaseStep) {
      VoReleaseMappedPages(pList->mapped, released, p.entry.textOffset);
      released = p.entry.textOffset;
    }
    std::uint32_t nameSlot = Probe(pList, pList->nameSlots, id + p.entry.nameSkip,
                                   p.entry.nameLength, p.nameHash, true);
    if (pList->nameSlots[nameSlot] != 0) continue;
    std::uint32_t idSlot = Probe(pList, pList->idSlots, id, p.entry.idLength, p.idHash, false);
    if (pList->idSlots[idSlot] != 0) continue;

    // An element only ever moves toward the front, behind the ones fetched
    // ahead.
    pList->entries[write] = p.entry;
    pList->nameSlots[nameSlot] = SlotValue(pList, write, p.nameHash);
    pList->idSlots[idSlot] = SlotValue(pList, write, p.idHash);
    ++write;
  }
  pList->count = write;
  // The index has done its work; it is built again when an addition needs it.
  DropIndex(pList);
  return pList->count;
}

// 'TapeTextLost()' - Whether the mapped function file shrank under the list.
const char *TapeTextLost(const TapeList *pList) {
  return pList->mapped != nullptr ? VoGuardedMapLost() : nullptr;
}

// 'clear_tapelist()' - Release a list's memory and empty it.
void clear_tapelist(TapeList *pList) {
  std::free(pList->nameSlots);
  std::free(pList->entries);
  std::free(pList->arena);
  VoUnmapGuarded(pList->mapped, pList->mappedSize);
  *pList = TapeList{};
}

// 'FindLabelFields()' - Where a custom label's fields lie in a text.
int FindLabelFields(const char *pText, std::size_t nLength, LabelFields *pFields) {
  if (nLength == 0) return -1;

  const char *magic = FindLabelMagicIn(pText, nLength);
  if (magic == nullptr) return 0;

  // The identifier must be followed by "/"; a shorter text holds none.
  std::size_t available = nLength - static_cast<std::size_t>(magic - pText);
  if (available < kLabelIdLength + 1 || magic[kLabelIdLength] != '/') return 0;

  // The recorded name length must read as two hexadecimal digits and fit
  // the 100-byte name scratch; otherwise this is no custom label line.
  long length = 0;
  if (ReadHexField(magic + kLabelLengthOffset, 2, &length) != 0 ||
      length > static_cast<long>(kLabelNameScratch - 1))
    return 0;

  // The name is cut to the recorded length, or ends with the line.
  pFields->identifier = magic;
  pFields->name = LabelLineNameIn(magic, available, static_cast<std::size_t>(length),
                                  &pFields->nameLength);
  return 1;
}

// 'GetLabel_name_id()' - Read a custom label line from its magic on.
int GetLabel_name_id(const char *pszText, char *pszName, char *pszIdentifier) {
  if (pszText == nullptr) return -1;
  LabelFields fields;
  int result = FindLabelFields(pszText, std::strlen(pszText), &fields);
  if (result != 1) return result;
  std::memcpy(pszName, fields.name, fields.nameLength);
  pszName[fields.nameLength] = '\0';
  std::memcpy(pszIdentifier, fields.identifier, kLabelIdLength);
  pszIdentifier[kLabelIdLength] = '\0';
  return 1;
}
