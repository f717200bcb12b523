// labelstream.h - The pieces of a mapped function file, and the full
// listing's custom labels read straight from it.
//
// A full listing prints the names of the custom label formats and nothing
// else of them, so it needs no list. When the run is a listing and the
// function file is mapped, loading the file only hashes each format's name
// and identifier into two bit filters small enough to stay in the
// processor's cache, and notes the hashes of the formats whose bits were all
// set already: only those can repeat an earlier format. The listing then
// reads the formats again in file order and prints each one that the list
// would hold. A format whose hashes were never noted equals no other format
// by name or by identifier, so it is listed as it stands; the few whose
// hashes were noted are compared exactly with the earlier ones among them,
// the first of equal names or identifiers winning as in the list.

#pragma once

#include <cstddef>
#include <cstring>

#include "customtape.h"
#include "label_id.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// 'FindLineStop()' - Offset of the first line feed or zero byte among the
// first nLength bytes at p, or nLength when there is none.
inline std::size_t FindLineStop(const char *p, std::size_t nLength) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= nLength; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, newline), _mm_cmpeq_epi8(v, zero)));
    if (mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < nLength; ++i) {
    if (p[i] == '\n' || p[i] == '\0') return i;
  }
  return nLength;
}

// The pieces of a text in memory, cut as ReadLine() cuts a file: a line of
// up to 1023 bytes, its line feed dropped, or the next 1023 bytes of a
// longer one. Each piece also tells how much of it text searches see: the
// bytes before its first zero byte.
class PieceScanner {
 public:
  PieceScanner(const char *pText, std::size_t nSize) : text_(pText), size_(nSize) {}

  // 'Next()' - The next piece; false at the end of the text.
  bool Next(const char **ppPiece, std::size_t *pnLength, std::size_t *pnVisible) {
    if (pos_ >= size_) return false;
    static constexpr std::size_t kPieceMax = 1023;
    std::size_t available = size_ - pos_;
    if (available > kPieceMax) available = kPieceMax;
    const char *piece = text_ + pos_;
    std::size_t stop = FindLineStop(piece, available);
    std::size_t visible = stop;
    if (stop < available && piece[stop] == '\0') {
      const void *newline = std::memchr(piece + stop, '\n', available - stop);
      stop = newline != nullptr
                 ? static_cast<std::size_t>(static_cast<const char *>(newline) - piece)
                 : available;
    }
    pos_ += stop < available ? stop + 1 : stop;  // a line feed is passed over
    *ppPiece = piece;
    *pnLength = stop;
    *pnVisible = visible;
    return true;
  }

 private:
  const char *text_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// 'FindPieceLabel()' - FindLabelFields() over the visible bytes of a piece,
// with the common case (the magic at the start) settled in place.
inline int FindPieceLabel(const char *pText, std::size_t nVisible, LabelFields *pFields) {
  if (nVisible < kLabelNameOffset || std::memcmp(pText, kLabelMagic, kLabelMagicLength) != 0)
    return FindLabelFields(pText, nVisible, pFields);
  long length = 0;
  if (pText[kLabelIdLength] != '/' ||
      ReadHexField(pText + kLabelLengthOffset, 2, &length) != 0 ||
      length > static_cast<long>(kLabelNameScratch - 1))
    return 0;
  std::size_t room = nVisible - kLabelNameOffset;
  pFields->identifier = pText;
  pFields->name = pText + kLabelNameOffset;
  pFields->nameLength =
      static_cast<std::size_t>(length) < room ? static_cast<std::size_t>(length) : room;
  return 1;
}

// 'ForEachPieceLabel()' - Call fnLabel with the fields of the custom label
// of each piece of a text in memory that holds one, in order.
template <typename Fn>
void ForEachPieceLabel(const char *pText, std::size_t nSize, Fn &&fnLabel) {
  PieceScanner pieces(pText, nSize);
  const char *piece;
  std::size_t length;
  std::size_t visible;
  while (pieces.Next(&piece, &length, &visible)) {
    LabelFields fields;
    if (FindPieceLabel(piece, visible, &fields) == 1) fnLabel(fields);
  }
}

// 'DeferTapeList()' - Ask LoadFuncFile() not to build the list when it can
// map the function file, because the run only lists the formats.
void DeferTapeList();

// 'TapeListDeferred()' - Whether the list was deferred: asked for, and the
// function file mapped and attached to g_tapelist.
bool TapeListDeferred();

// 'TapeListMayBeDeferred()' - Whether DeferTapeList() was called.
bool TapeListMayBeDeferred();

// 'NoteDeferredLabel()' - First pass: note one custom label format of the
// mapped function file (fields over 32 bytes are passed over, as the list
// does).
void NoteDeferredLabel(const LabelFields &fields);

// 'FinishDeferredLabels()' - End the first pass: the filters are released
// and the noted hashes made ready for the listing.
void FinishDeferredLabels();

// 'ForEachDeferredLabel()' - Second pass: call pfnName with the name of each
// format that the list would hold, in file order.
void ForEachDeferredLabel(void (*pfnName)(void *pContext, const char *pName,
                                          std::size_t nLength),
                          void *pContext);

// 'ResetDeferredLabels()' - Forget all of it (tests, fuzzing).
void ResetDeferredLabels();
