// customtape.cpp - The custom label list and the custom label line parse.

#include "customtape.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hash.h"
#include "text_copy.h"

TapeList g_tapelist = {};

namespace {

// Offsets into the list's text are 32 bits wide: the function file's bytes
// take at most half of that room and the arena the rest; a text that would
// take the arena further is refused like any allocation that fails.
constexpr std::size_t kTextLimit = 0xFFFFFFFFu;
constexpr std::size_t kFileTextLimit = 0x7FFFFFFFu;
constexpr std::size_t kArenaMinSize = 4096;
constexpr std::int32_t kEntriesMinCapacity = 16;

// 'HomeSlot()' - First slot a hash probes.
std::uint32_t HomeSlot(const TapeList *pList, std::uint64_t hash) {
  return static_cast<std::uint32_t>(((hash >> 32) * pList->slotCount) >> 32);
}

// 'Slots()' - The index table of the names or of the identifiers.
std::uint32_t *Slots(const TapeList *pList, LabelKey key) {
  return key == LabelKey::kName ? pList->nameSlots : pList->idSlots;
}

// 'Probe()' - Slot of a text in the table of its key: the slot holding it,
// or the empty slot where it would go. The hash bits in a slot pass over
// most other texts without a look at them.
std::uint32_t Probe(const TapeList *pList, LabelKey key, std::string_view text,
                    std::uint64_t hash) {
  const std::uint32_t *slots = Slots(pList, key);
  const std::uint32_t tagMask = (1U << pList->tagBits) - 1;
  const std::uint32_t tag = static_cast<std::uint32_t>(hash) & tagMask;
  std::uint32_t i = HomeSlot(pList, hash);
  for (;;) {
    std::uint32_t slot = slots[i];
    if (slot == 0) return i;
    if ((slot & tagMask) == tag) {
      auto k = static_cast<std::int32_t>((slot >> pList->tagBits) - 1);
      if ((key == LabelKey::kName ? pList->Name(k) : pList->Identifier(k)) == text) return i;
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

// 'BuildIndex()' - Replace the index by one for nRoom elements (at most two
// thirds full), which takes the list's elements. Returns false (index
// unchanged) when memory runs out.
bool BuildIndex(TapeList *pList, std::size_t nRoom) {
  std::uint64_t slotCount = static_cast<std::uint64_t>(nRoom) * 3 / 2 + 1;
  if (nRoom > INT32_MAX || slotCount > UINT32_MAX / 2) return false;
  auto *block =
      static_cast<std::uint32_t *>(std::calloc(2 * slotCount, sizeof(std::uint32_t)));
  if (block == nullptr) return false;
  VoPrefault(block, 2 * slotCount * sizeof(std::uint32_t));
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
    std::uint64_t nameHash = VoHash(name.data(), name.size());
    std::uint64_t idHash = VoHash(id.data(), id.size());
    pList->nameSlots[Probe(pList, LabelKey::kName, name, nameHash)] =
        SlotValue(pList, k, nameHash);
    pList->idSlots[Probe(pList, LabelKey::kIdentifier, id, idHash)] =
        SlotValue(pList, k, idHash);
  }
  return true;
}

// 'EnsureIndex()' - Have an index with room for one more element: a full
// one is replaced by one for twice as many.
bool EnsureIndex(TapeList *pList) {
  const auto need = static_cast<std::size_t>(pList->count) + 1;
  if (pList->slotCount != 0 && need <= pList->slotLimit) return true;
  return BuildIndex(pList, 2 * need);
}

// 'ResizeEntries()' - Give the entries array room for nCapacity elements.
bool ResizeEntries(TapeList *pList, std::int64_t nCapacity) {
  if (static_cast<std::uint64_t>(nCapacity) > SIZE_MAX / sizeof(TapeEntry)) return false;
  auto *entries = static_cast<TapeEntry *>(
      std::realloc(pList->entries, sizeof(TapeEntry) * static_cast<std::size_t>(nCapacity)));
  if (entries == nullptr) return false;
  pList->entries = entries;
  pList->capacity = static_cast<std::int32_t>(nCapacity);
  return true;
}

// 'ReserveEntry()' - Room for one more element: the array doubles, or,
// when that cannot be had, grows by the one element. Returns false when
// memory runs out or the count would leave its 32 bits.
bool ReserveEntry(TapeList *pList) {
  if (pList->count < pList->capacity) return true;
  if (pList->count == INT32_MAX) return false;
  std::int64_t doubled =
      pList->capacity > 0 ? 2 * std::int64_t{pList->capacity} : kEntriesMinCapacity;
  if (doubled > INT32_MAX) doubled = INT32_MAX;
  return ResizeEntries(pList, doubled) || ResizeEntries(pList, std::int64_t{pList->count} + 1);
}

// 'ReserveArena()' - Room for nBytes more texts in the arena; it may move,
// but offsets into it stay. Returns false (list unchanged) when memory runs
// out or the text would leave its 32-bit offsets.
bool ReserveArena(TapeList *pList, std::size_t nBytes) {
  std::size_t need = pList->arenaUsed + nBytes;
  if (need <= pList->arenaSize) return true;
  std::size_t limit = kTextLimit - pList->textSize;
  if (need > limit) return false;
  std::size_t size = pList->arenaSize * 2;
  if (size < kArenaMinSize) size = kArenaMinSize;
  if (size < need) size = need;
  if (size > limit) size = limit;
  for (std::size_t tried : {size, need}) {
    auto *arena = static_cast<char *>(std::realloc(pList->arena, tried));
    if (arena != nullptr) {
      pList->arena = arena;
      pList->arenaSize = tried;
      return true;
    }
  }
  return false;
}

// 'AddEntry()' - Add a format whose identifier and name are given by their
// bytes and hashes; they are copied into the arena unless both lie in the
// function file's bytes, at most 255 bytes apart.
int AddEntry(TapeList *pList, std::string_view name, std::string_view id,
             std::uint64_t nameHash, std::uint64_t idHash) {
  if (name.size() > kLabelMaxField || id.size() > kLabelMaxField) return -1;
  const auto at = [](const char *p) { return reinterpret_cast<std::uintptr_t>(p); };
  const bool inText = pList->text != nullptr && at(id.data()) >= at(pList->text) &&
                      at(name.data()) >= at(id.data()) &&
                      at(name.data()) - at(id.data()) <= 0xFF &&
                      at(name.data()) + name.size() <= at(pList->text) + pList->textSize;

  // Room first, so that nothing moves between the look-up and the insert.
  if (!ReserveEntry(pList) || (!inText && !ReserveArena(pList, id.size() + name.size())) ||
      !EnsureIndex(pList))
    return -1;

  // Already listed by name or by identifier: the first entry wins.
  std::uint32_t nameSlot = Probe(pList, LabelKey::kName, name, nameHash);
  if (pList->nameSlots[nameSlot] != 0) return pList->count;
  std::uint32_t idSlot = Probe(pList, LabelKey::kIdentifier, id, idHash);
  if (pList->idSlots[idSlot] != 0) return pList->count;

  std::int32_t k = pList->count;
  TapeEntry &entry = pList->entries[k];
  entry.idLength = static_cast<std::uint8_t>(id.size());
  entry.nameLength = static_cast<std::uint8_t>(name.size());
  entry.spare = 0;
  if (inText) {
    entry.textOffset = static_cast<std::uint32_t>(id.data() - pList->text);
    entry.nameSkip = static_cast<std::uint8_t>(name.data() - id.data());
  } else {
    char *p = pList->arena + pList->arenaUsed;
    std::memcpy(p, id.data(), id.size());
    std::memcpy(p + id.size(), name.data(), name.size());
    entry.textOffset = static_cast<std::uint32_t>(pList->textSize + pList->arenaUsed);
    entry.nameSkip = static_cast<std::uint8_t>(id.size());
    pList->arenaUsed += id.size() + name.size();
  }
  pList->nameSlots[nameSlot] = SlotValue(pList, k, nameHash);
  pList->idSlots[idSlot] = SlotValue(pList, k, idHash);
  return ++pList->count;
}

}  // namespace

int add_tape(TapeList *pList, const char *pszName, const char *pszIdentifier) {
  std::size_t nameLength = strnlen(pszName, kLabelMaxField + 1);
  std::size_t idLength = strnlen(pszIdentifier, kLabelMaxField + 1);
  return AddEntry(pList, {pszName, nameLength}, {pszIdentifier, idLength},
                  VoHash(pszName, nameLength), VoHash(pszIdentifier, idLength));
}

void ReserveLabels(TapeList *pList, std::size_t nCount) {
  if (nCount > INT32_MAX) nCount = INT32_MAX;
  if (nCount > static_cast<std::size_t>(pList->capacity) &&
      ResizeEntries(pList, static_cast<std::int64_t>(nCount)))
    VoPrefault(pList->entries + pList->count,
               sizeof(TapeEntry) * static_cast<std::size_t>(pList->capacity - pList->count));
  if (nCount > pList->slotLimit) BuildIndex(pList, nCount);
}

bool AttachLabelText(TapeList *pList, FileText *pText) {
  if (pList->text != nullptr || pList->count != 0 || pList->arenaUsed != 0 ||
      pText->size > kFileTextLimit)
    return false;
  pList->textSize = pText->size;
  pList->text = pText->bytes.release();
  pText->size = 0;
  return true;
}

void LabelAdder::Add(const LabelFields &fields) {
  if (pending_ == kLookAhead) AddOldest();
  Pending &p = ring_[(head_ + pending_) % kLookAhead];
  p.name = {fields.name, fields.nameLength};
  p.id = {fields.identifier, kLabelIdLength};
  p.nameHash = VoHash(p.name.data(), p.name.size());
  p.idHash = VoHash(p.id.data(), p.id.size());
  if (list_->slotCount != 0) {
    __builtin_prefetch(&list_->nameSlots[HomeSlot(list_, p.nameHash)]);
    __builtin_prefetch(&list_->idSlots[HomeSlot(list_, p.idHash)]);
  }
  ++pending_;
}

// 'LabelAdder::AddOldest()' - Add the oldest pending format to the list.
void LabelAdder::AddOldest() {
  const Pending &p = ring_[head_];
  AddEntry(list_, p.name, p.id, p.nameHash, p.idHash);
  head_ = (head_ + 1) % kLookAhead;
  --pending_;
}

void LabelAdder::Finish() {
  while (pending_ > 0) AddOldest();
}

std::int32_t FindLabel(const TapeList *pList, std::string_view text, LabelKey key) {
  if (pList->slotCount == 0) return -1;
  const std::uint32_t slot =
      Slots(pList, key)[Probe(pList, key, text, VoHash(text.data(), text.size()))];
  return slot == 0 ? -1 : static_cast<std::int32_t>((slot >> pList->tagBits) - 1);
}

void clear_tapelist(TapeList *pList) {
  std::free(pList->nameSlots);
  std::free(pList->entries);
  std::free(pList->arena);
  std::free(pList->text);
  *pList = TapeList{};
}

int GetLabel_name_id(const char *pszText, char *pszName, char *pszIdentifier) {
  if (pszText == nullptr) return -1;
  LabelFields fields;
  int result = ReadLabelLine(pszText, std::strlen(pszText), kListRules, &fields);
  if (result != 1) return result;
  VoCopyText(pszName, static_cast<std::size_t>(kListRules.maxNameLength) + 1, fields.name,
             fields.nameLength);
  VoCopyText(pszIdentifier, kLabelIdBufferSize, fields.identifier, kLabelIdLength);
  return 1;
}
