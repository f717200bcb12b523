// customtape.cpp - The custom label list and the custom label line parse.

#include "customtape.h"

#include <cstdlib>
#include <cstring>

#include "label_id.h"

TapeList g_tapelist = {};

namespace {

// 'HashText()' - FNV-1a hash of a text.
std::uint32_t HashText(const char *psz) {
  std::uint32_t h = 2166136261U;
  for (; *psz != '\0'; ++psz) {
    h ^= static_cast<unsigned char>(*psz);
    h *= 16777619U;
  }
  return h;
}

// 'FindSlot()' - Slot of a text in a hash table: the slot holding it, or the
// empty slot where it would go. field selects name or identifier.
std::int32_t FindSlot(const TapeList *pList, const std::int32_t *slots,
                      const char *pszText, bool bName) {
  std::uint32_t mask = static_cast<std::uint32_t>(pList->slotCount) - 1;
  std::uint32_t i = HashText(pszText) & mask;
  while (slots[i] != 0) {
    const TapeEntry &e = pList->entries[slots[i] - 1];
    if (std::strcmp(bName ? e.name : e.identifier, pszText) == 0) break;
    i = (i + 1) & mask;
  }
  return static_cast<std::int32_t>(i);
}

// 'Reserve()' - Make room for one more element, keeping the hash tables at
// most half full. Returns false (list unchanged) when memory runs out.
bool Reserve(TapeList *pList) {
  std::int32_t need = pList->count + 1;
  if (need <= pList->capacity && need * 2 <= pList->slotCount) return true;

  std::int32_t capacity = pList->capacity > 0 ? pList->capacity : 8;
  while (capacity < need) capacity *= 2;
  std::int32_t slotCount = capacity * 2;

  auto *entries = static_cast<TapeEntry *>(std::malloc(sizeof(TapeEntry) * capacity));
  auto *nameSlots = static_cast<std::int32_t *>(std::calloc(slotCount, sizeof(std::int32_t)));
  auto *idSlots = static_cast<std::int32_t *>(std::calloc(slotCount, sizeof(std::int32_t)));
  if (entries == nullptr || nameSlots == nullptr || idSlots == nullptr) {
    std::free(entries);
    std::free(nameSlots);
    std::free(idSlots);
    return false;
  }
  if (pList->count > 0)
    std::memcpy(entries, pList->entries, sizeof(TapeEntry) * pList->count);
  std::free(pList->entries);
  std::free(pList->nameSlots);
  std::free(pList->idSlots);
  pList->entries = entries;
  pList->capacity = capacity;
  pList->slotCount = slotCount;
  pList->nameSlots = nameSlots;
  pList->idSlots = idSlots;
  for (std::int32_t k = 0; k < pList->count; ++k) {
    nameSlots[FindSlot(pList, nameSlots, entries[k].name, true)] = k + 1;
    idSlots[FindSlot(pList, idSlots, entries[k].identifier, false)] = k + 1;
  }
  return true;
}

}  // namespace

// 'add_tape()' - Add a format at the end of the list.
int add_tape(TapeList *pList, const char *pszName, const char *pszIdentifier) {
  if (std::strlen(pszName) > kTapeMaxField || std::strlen(pszIdentifier) > kTapeMaxField)
    return -1;

  // Already listed by name or by identifier: the first entry wins.
  if (pList->slotCount > 0 &&
      (pList->nameSlots[FindSlot(pList, pList->nameSlots, pszName, true)] != 0 ||
       pList->idSlots[FindSlot(pList, pList->idSlots, pszIdentifier, false)] != 0))
    return pList->count;

  if (!Reserve(pList)) return -1;

  TapeEntry &entry = pList->entries[pList->count];
  std::memset(&entry, 0, sizeof entry);
  std::memcpy(entry.name, pszName, std::strlen(pszName) + 1);
  std::memcpy(entry.identifier, pszIdentifier, std::strlen(pszIdentifier) + 1);
  pList->count++;
  pList->nameSlots[FindSlot(pList, pList->nameSlots, pszName, true)] = pList->count;
  pList->idSlots[FindSlot(pList, pList->idSlots, pszIdentifier, false)] = pList->count;
  return pList->count;
}

// 'clear_tapelist()' - Release a list's memory and empty it.
void clear_tapelist(TapeList *pList) {
  std::free(pList->entries);
  std::free(pList->nameSlots);
  std::free(pList->idSlots);
  *pList = TapeList{};
}

// 'GetLabel_name_id()' - Read a custom label line from its magic on.
int GetLabel_name_id(const char *pszText, char *pszName, char *pszIdentifier) {
  if (pszText == nullptr || pszText[0] == '\0') return -1;

  const char *magic = FindLabelMagic(pszText);
  if (magic == nullptr) return 0;

  // The recorded name length must read as two hexadecimal digits and fit
  // the 100-byte name scratch; otherwise this is no custom label line.
  long length = 0;
  if (ReadHexField(magic + kLabelLengthOffset, 2, &length) != 0 ||
      length > static_cast<long>(kLabelNameScratch - 1))
    return 0;

  // The identifier must be followed by "/"; a shorter text holds none.
  if (strnlen(magic, kLabelIdLength + 1) < kLabelIdLength + 1 ||
      magic[kLabelIdLength] != '/')
    return 0;

  // The name is cut to the recorded length, or ends with the text.
  std::size_t nameLength = 0;
  const char *name = LabelLineName(magic, static_cast<std::size_t>(length), &nameLength);
  std::memcpy(pszName, name, nameLength);
  pszName[nameLength] = '\0';

  std::memcpy(pszIdentifier, magic, kLabelIdLength);
  pszIdentifier[kLabelIdLength] = '\0';
  return 1;
}
