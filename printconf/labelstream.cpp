// labelstream.cpp - The full listing's custom labels, read straight from
// the mapped function file in two passes.

#include "labelstream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Filter bits per byte of function file: a custom label line takes some
// 17 bytes or more, so each format gets at least 8 bits in each filter, and
// some 16 in a file of names of a dozen bytes.
constexpr std::size_t kFilterBytesPerWord = 128;  // a 64-bit word per 128 bytes of file
constexpr std::size_t kFilterMinWords = 64;
// Bits of the screen that passes over the formats whose hashes were never
// noted before the exact search among the noted ones.
constexpr std::size_t kScreenWords = 1024;  // 65536 bits, 8 KiB

struct Deferred {
  bool wanted = false;   // the run only lists the formats
  bool filters = false;  // the first pass has its filters

  // First pass: one filter for names, one for identifiers; each format
  // sets two bits of one word of each.
  std::vector<std::uint64_t> nameFilter;
  std::vector<std::uint64_t> idFilter;

  // Hashes whose filter bits were all set already, sorted for the listing.
  std::vector<std::uint64_t> noted[2];  // [0] names, [1] identifiers
  std::vector<std::uint64_t> screen[2];
};

Deferred g_deferred;

// 'FilterBits()' - The two bits of a hash's word.
std::uint64_t FilterBits(std::uint64_t hash) {
  return (std::uint64_t{1} << (hash & 63)) | (std::uint64_t{1} << ((hash >> 6) & 63));
}

// 'TestAndSet()' - Set a hash's bits in a filter; true when they were all
// set already (an earlier format may have had the same text).
bool TestAndSet(std::vector<std::uint64_t> &filter, std::uint64_t hash) {
  std::uint64_t &word = filter[(hash >> 32) & (filter.size() - 1)];
  std::uint64_t bits = FilterBits(hash);
  bool seen = (word & bits) == bits;
  word |= bits;
  return seen;
}

// 'WasNoted()' - Whether a hash is among the noted ones of a kind.
bool WasNoted(int kind, std::uint64_t hash) {
  const std::vector<std::uint64_t> &screen = g_deferred.screen[kind];
  if (screen.empty()) return false;
  std::uint64_t bit = std::uint64_t{1} << (hash & 63);
  if ((screen[(hash >> 32) % kScreenWords] & bit) == 0) return false;
  const std::vector<std::uint64_t> &noted = g_deferred.noted[kind];
  return std::binary_search(noted.begin(), noted.end(), hash);
}

}  // namespace

// 'DeferTapeList()' - A listing needs no list.
void DeferTapeList() { g_deferred.wanted = true; }

// 'TapeListDeferred()' - Whether the first pass ran instead of the list.
bool TapeListDeferred() { return g_tapelist.deferred; }

// 'TapeListMayBeDeferred()' - Whether the list may be deferred.
bool TapeListMayBeDeferred() { return g_deferred.wanted; }

// 'NoteDeferredLabel()' - First pass over one format.
void NoteDeferredLabel(const LabelFields &fields) {
  if (fields.nameLength > kTapeMaxField) return;  // the list would refuse it
  if (!g_deferred.filters) {
    std::size_t words =
        std::bit_ceil(std::max(kFilterMinWords, g_tapelist.mappedSize / kFilterBytesPerWord));
    g_deferred.nameFilter.assign(words, 0);
    g_deferred.idFilter.assign(words, 0);
    g_deferred.filters = true;
  }
  std::uint64_t nameHash = HashTapeText(fields.name, fields.nameLength);
  std::uint64_t idHash = HashTapeText(fields.identifier, kLabelIdLength);
  if (TestAndSet(g_deferred.nameFilter, nameHash)) g_deferred.noted[0].push_back(nameHash);
  if (TestAndSet(g_deferred.idFilter, idHash)) g_deferred.noted[1].push_back(idHash);
}

// 'FinishDeferredLabels()' - Sort the noted hashes and screen them.
void FinishDeferredLabels() {
  g_tapelist.deferred = g_deferred.wanted && g_tapelist.mapped != nullptr &&
                        g_tapelist.count == 0 && g_tapelist.stagedCount == 0;
  std::vector<std::uint64_t>().swap(g_deferred.nameFilter);
  std::vector<std::uint64_t>().swap(g_deferred.idFilter);
  g_deferred.filters = false;
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<std::uint64_t> &noted = g_deferred.noted[kind];
    std::sort(noted.begin(), noted.end());
    noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
    g_deferred.screen[kind].clear();
    if (noted.empty()) continue;
    g_deferred.screen[kind].assign(kScreenWords, 0);
    for (std::uint64_t hash : noted)
      g_deferred.screen[kind][(hash >> 32) % kScreenWords] |= std::uint64_t{1} << (hash & 63);
  }
}

// 'ForEachDeferredLabel()' - Second pass: the formats the list would hold.
void ForEachDeferredLabel(void (*pfnName)(void *pContext, const char *pName,
                                          std::size_t nLength),
                          void *pContext) {
  if (!g_tapelist.deferred) return;
  const bool anyNoted = !g_deferred.noted[0].empty() || !g_deferred.noted[1].empty();
  // Names and identifiers of the formats listed so far whose hashes were
  // noted: only those can equal a later format's.
  std::unordered_set<std::string_view> names;
  std::unordered_set<std::string_view> ids;

  ForEachPieceLabel(g_tapelist.mapped, g_tapelist.mappedSize, [&](const LabelFields &fields) {
    if (fields.nameLength > kTapeMaxField) return;  // the list would refuse it
    if (anyNoted) {
      std::string_view name(fields.name, fields.nameLength);
      std::string_view id(fields.identifier, kLabelIdLength);
      if (WasNoted(0, HashTapeText(name.data(), name.size())) ||
          WasNoted(1, HashTapeText(id.data(), id.size()))) {
        if (names.count(name) != 0 || ids.count(id) != 0) return;  // the first one wins
        names.insert(name);
        ids.insert(id);
      }
    }
    pfnName(pContext, fields.name, fields.nameLength);
  });
}

// 'ResetDeferredLabels()' - Forget the deferral and both passes.
void ResetDeferredLabels() { g_deferred = Deferred{}; }
