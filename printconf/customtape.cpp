// customtape.cpp - The custom label list and the custom label line parse.

#include "customtape.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "label_id.h"

TapeList g_tapelist = {};

namespace {

// Slot offsets are 32 bits wide, so the arena stays below 4 GiB; a text that
// would take it further is refused like any allocation that fails.
constexpr std::size_t kArenaLimit = 0xFFFFFFFFu;
constexpr std::size_t kArenaMinSize = 4096;
constexpr std::size_t kRecordHeader = 1;  // the identifier's length
constexpr std::int32_t kEntriesMinCapacity = 16;
// Records hashed, and their first slots fetched, ahead of the one being
// looked up, so that the table reads of several records are under way at
// once.
constexpr int kLookAhead = 8;

// 'Load64()' / 'Load32()' - Bytes of a text as a number.
std::uint64_t Load64(const char *p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
std::uint64_t Load32(const char *p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// 'Mix()' - Fold eight bytes into a hash.
std::uint64_t Mix(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

// 'HashText()' - Hash of a text of known length, eight bytes at a time; the
// last eight bytes overlap the ones before, so nothing beyond it is read.
std::uint64_t HashText(const char *p, std::size_t n) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ (n * 0xFF51AFD7ED558CCDULL);
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = Mix(h, Load64(p + i));
    h = Mix(h, Load64(p + n - 8));
  } else if (n >= 4) {
    h = Mix(h, Load32(p) | (Load32(p + n - 4) << 32));
  } else if (n > 0) {
    h = Mix(h, static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) |
                   static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
                   static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
  }
  h *= 0x94D049BB133111EBULL;
  return h ^ (h >> 29);
}

// A record of the arena, taken apart.
struct Record {
  const char *identifier;
  std::size_t idLength;
  const char *name;
  std::size_t nameLength;
  std::size_t size() const { return kRecordHeader + idLength + 1 + nameLength + 1; }
};

Record RecordAt(const char *p) {
  Record r;
  r.idLength = static_cast<unsigned char>(p[0]);
  r.identifier = p + kRecordHeader;
  r.name = r.identifier + r.idLength + 1;
  r.nameLength = std::strlen(r.name);
  return r;
}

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
      Record r = RecordAt(pList->arena + ((slot >> pList->tagBits) - 1));
      if (bName ? r.nameLength == nLength && std::memcmp(r.name, pText, nLength) == 0
                : r.idLength == nLength && std::memcmp(r.identifier, pText, nLength) == 0)
        return i;
    }
    if (++i == pList->slotCount) i = 0;
  }
}

// 'SlotValue()' - What a slot holds for the record at an arena offset.
std::uint32_t SlotValue(const TapeList *pList, std::size_t offset, std::uint64_t hash) {
  const std::uint32_t tagMask = (1U << pList->tagBits) - 1;
  return (static_cast<std::uint32_t>(offset + 1) << pList->tagBits) |
         (static_cast<std::uint32_t>(hash) & tagMask);
}

// 'ForgetIndex()' - Leave the list without an index (its block freed or
// taken over by the caller).
void ForgetIndex(TapeList *pList) {
  pList->nameSlots = nullptr;
  pList->idSlots = nullptr;
  pList->slotCount = 0;
  pList->slotLimit = 0;
}

// 'EnsureIndex()' - Have an index that takes nNeed elements and every
// offset of the arena. A new one is built for nRoom (>= nNeed) elements at
// most four fifths full and holds the list's elements. Returns false
// (index unchanged) when memory runs out. The arena is never empty here, so
// its offsets take at least 13 bits and leave at most 19 for hash bits.
bool EnsureIndex(TapeList *pList, std::size_t nNeed, std::size_t nRoom) {
  std::uint32_t offsetBits = static_cast<std::uint32_t>(std::bit_width(pList->arenaSize));
  if (pList->slotCount != 0 && nNeed <= pList->slotLimit && offsetBits <= 32 - pList->tagBits)
    return true;

  std::uint64_t slotCount = static_cast<std::uint64_t>(nRoom) * 5 / 4 + 1;
  auto *block =
      static_cast<std::uint32_t *>(std::calloc(2 * slotCount, sizeof(std::uint32_t)));
  if (block == nullptr) return false;
  std::free(pList->nameSlots);
  pList->nameSlots = block;
  pList->idSlots = block + slotCount;
  pList->slotCount = static_cast<std::uint32_t>(slotCount);
  pList->slotLimit = static_cast<std::uint32_t>(nRoom);
  pList->tagBits = 32 - offsetBits;

  // The elements are distinct: each goes to the first empty slot.
  for (std::size_t offset = 0; offset < pList->arenaUsed;) {
    Record r = RecordAt(pList->arena + offset);
    std::uint64_t nameHash = HashText(r.name, r.nameLength);
    std::uint64_t idHash = HashText(r.identifier, r.idLength);
    pList->nameSlots[Probe(pList, pList->nameSlots, r.name, r.nameLength, nameHash, true)] =
        SlotValue(pList, offset, nameHash);
    pList->idSlots[Probe(pList, pList->idSlots, r.identifier, r.idLength, idHash, false)] =
        SlotValue(pList, offset, idHash);
    offset += r.size();
  }
  return true;
}

// 'PointEntries()' - Point the elements from nFirst on at their records,
// the first of them at the arena offset nOffset.
void PointEntries(TapeList *pList, std::int32_t nFirst, std::size_t nOffset) {
  for (std::int32_t k = nFirst; k < pList->count; ++k) {
    Record r = RecordAt(pList->arena + nOffset);
    pList->entries[k].identifier = r.identifier;
    nOffset += r.size();
  }
}

// 'ReserveArena()' - Room for nBytes more behind the staged records. The
// arena may move; the elements then follow it. Returns false (list
// unchanged) when memory runs out.
bool ReserveArena(TapeList *pList, std::size_t nBytes) {
  std::size_t need = pList->arenaUsed + pList->arenaStaged + nBytes;
  if (need <= pList->arenaSize) return true;
  if (need > kArenaLimit) return false;
  std::size_t size = pList->arenaSize * 2;
  if (size < kArenaMinSize) size = kArenaMinSize;
  if (size < need) size = need;
  if (size > kArenaLimit) size = kArenaLimit;

  auto *arena = static_cast<char *>(std::realloc(pList->arena, size));
  if (arena == nullptr) return false;
  pList->arena = arena;
  pList->arenaSize = size;
  PointEntries(pList, 0, 0);
  return true;
}

// 'ReserveEntries()' - Room for nMore elements. Returns false when memory
// runs out or the count would leave its 32 bits.
bool ReserveEntries(TapeList *pList, std::int64_t nMore) {
  std::int64_t need = static_cast<std::int64_t>(pList->count) + nMore;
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

// 'WriteRecord()' - Write a record at an arena position; returns its size.
std::size_t WriteRecord(char *pArena, const char *pName, std::size_t nNameLength,
                        const char *pIdentifier, std::size_t nIdLength) {
  pArena[0] = static_cast<char>(nIdLength);
  char *p = pArena + kRecordHeader;
  CopyTapeText(p, pIdentifier, nIdLength);
  p[nIdLength] = '\0';
  CopyTapeText(p + nIdLength + 1, pName, nNameLength);
  p[nIdLength + 1 + nNameLength] = '\0';
  return kRecordHeader + nIdLength + 1 + nNameLength + 1;
}

}  // namespace

// 'add_tape()' - Add a format at the end of the list.
int add_tape(TapeList *pList, const char *pszName, const char *pszIdentifier) {
  std::size_t nameLength = strnlen(pszName, kTapeMaxField + 1);
  std::size_t idLength = strnlen(pszIdentifier, kTapeMaxField + 1);
  if (nameLength > kTapeMaxField || idLength > kTapeMaxField) return -1;
  if (pList->stagedCount > 0) AddStagedTapes(pList);

  // Room first, so that nothing moves between the look-up and the insert.
  // The index grows to twice the count, so additions one by one stay linear.
  std::size_t need = static_cast<std::size_t>(pList->count) + 1;
  if (!ReserveEntries(pList, 1) ||
      !ReserveArena(pList, kRecordHeader + idLength + nameLength + 2) ||
      !EnsureIndex(pList, need, 2 * need))
    return -1;

  // Already listed by name or by identifier: the first entry wins.
  std::uint64_t nameHash = HashText(pszName, nameLength);
  std::uint64_t idHash = HashText(pszIdentifier, idLength);
  std::uint32_t nameSlot = Probe(pList, pList->nameSlots, pszName, nameLength, nameHash, true);
  if (pList->nameSlots[nameSlot] != 0) return pList->count;
  std::uint32_t idSlot = Probe(pList, pList->idSlots, pszIdentifier, idLength, idHash, false);
  if (pList->idSlots[idSlot] != 0) return pList->count;

  std::size_t offset = pList->arenaUsed;
  pList->arenaUsed +=
      WriteRecord(pList->arena + offset, pszName, nameLength, pszIdentifier, idLength);
  pList->nameSlots[nameSlot] = SlotValue(pList, offset, nameHash);
  pList->idSlots[idSlot] = SlotValue(pList, offset, idHash);
  pList->entries[pList->count].identifier = pList->arena + offset + kRecordHeader;
  return ++pList->count;
}

// 'StageTape()' - Put a format in line for the next AddStagedTapes().
int StageTape(TapeList *pList, const char *pName, std::size_t nNameLength,
              const char *pIdentifier, std::size_t nIdLength) {
  if (nNameLength > kTapeMaxField || nIdLength > kTapeMaxField) return -1;
  if (static_cast<std::int64_t>(pList->count) + pList->stagedCount >= INT32_MAX) return -1;
  if (!ReserveArena(pList, kRecordHeader + nIdLength + nNameLength + 2)) return -1;
  pList->arenaStaged += WriteRecord(pList->arena + pList->arenaUsed + pList->arenaStaged,
                                    pName, nNameLength, pIdentifier, nIdLength);
  pList->stagedCount++;
  return 0;
}

// 'AddStagedTapes()' - Add the staged formats with one index build.
int AddStagedTapes(TapeList *pList) {
  const std::size_t end = pList->arenaUsed + pList->arenaStaged;
  const std::int32_t stagedCount = pList->stagedCount;
  pList->arenaStaged = 0;
  pList->stagedCount = 0;
  if (stagedCount == 0) return pList->count;
  std::size_t need = static_cast<std::size_t>(pList->count) + stagedCount;
  if (!EnsureIndex(pList, need, need)) return pList->count;

  // Each staged record is looked up as add_tape() would; the ones that are
  // kept close up behind the elements' records, in their order.
  struct Pending {
    Record r;
    std::uint64_t nameHash;
    std::uint64_t idHash;
  };
  Pending ahead[kLookAhead];
  int head = 0;
  int queued = 0;
  std::size_t next = pList->arenaUsed;
  std::size_t write = pList->arenaUsed;
  std::int32_t keptCount = 0;
  while (queued > 0 || next < end) {
    while (queued < kLookAhead && next < end) {
      Pending &p = ahead[(head + queued) % kLookAhead];
      p.r = RecordAt(pList->arena + next);
      p.nameHash = HashText(p.r.name, p.r.nameLength);
      p.idHash = HashText(p.r.identifier, p.r.idLength);
      __builtin_prefetch(&pList->nameSlots[HomeSlot(pList, p.nameHash)]);
      __builtin_prefetch(&pList->idSlots[HomeSlot(pList, p.idHash)]);
      next += p.r.size();
      ++queued;
    }
    const Pending &p = ahead[head];
    head = (head + 1) % kLookAhead;
    --queued;

    std::uint32_t nameSlot =
        Probe(pList, pList->nameSlots, p.r.name, p.r.nameLength, p.nameHash, true);
    if (pList->nameSlots[nameSlot] != 0) continue;
    std::uint32_t idSlot =
        Probe(pList, pList->idSlots, p.r.identifier, p.r.idLength, p.idHash, false);
    if (pList->idSlots[idSlot] != 0) continue;

    // A record only ever moves toward the front, behind the ones fetched
    // ahead.
    const char *record = p.r.identifier - kRecordHeader;
    std::size_t size = p.r.size();
    if (pList->arena + write != record) std::memmove(pList->arena + write, record, size);
    pList->nameSlots[nameSlot] = SlotValue(pList, write, p.nameHash);
    pList->idSlots[idSlot] = SlotValue(pList, write, p.idHash);
    write += size;
    ++keptCount;
  }

  // The index has done its work; its block, larger than the elements'
  // array needs to be, becomes that array.
  auto *entries = reinterpret_cast<TapeEntry *>(pList->nameSlots);
  std::size_t capacity = 2 * static_cast<std::size_t>(pList->slotCount) *
                         sizeof(std::uint32_t) / sizeof(TapeEntry);
  ForgetIndex(pList);
  if (pList->count > 0)
    std::memmove(entries, pList->entries, sizeof(TapeEntry) * pList->count);
  std::free(pList->entries);
  pList->entries = entries;
  pList->capacity = static_cast<std::int32_t>(capacity < INT32_MAX ? capacity : INT32_MAX);
  std::int32_t first = pList->count;
  pList->count += keptCount;
  PointEntries(pList, first, pList->arenaUsed);
  pList->arenaUsed = write;
  return pList->count;
}

// 'clear_tapelist()' - Release a list's memory and empty it.
void clear_tapelist(TapeList *pList) {
  std::free(pList->nameSlots);
  std::free(pList->entries);
  std::free(pList->arena);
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
