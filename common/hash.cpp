// hash.cpp - The tools' hash function.

#include "hash.h"

#include <cstring>

namespace {

// Folds a byte range, in words of up to eight bytes, into a state seeded with its length, then
// scrambles the result.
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

// Multiplication carries only upward, so the shift brings high bits back down.
std::uint64_t Mix(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

}  // namespace

std::uint64_t VoHash(const char *p, std::size_t nLength) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ (nLength * 0xFF51AFD7ED558CCDULL);
  if (nLength >= 8) {
    // Stops short of the final eight bytes, which the next load takes, overlapping if needed:
    // length 12 loads at 0 and 4.
    for (std::size_t i = 0; i + 8 < nLength; i += 8) h = Mix(h, Load64(p + i));
    h = Mix(h, Load64(p + nLength - 8));
  } else if (nLength >= 4) {
    h = Mix(h, Load32(p) | (Load32(p + nLength - 4) << 32));
  } else if (nLength > 0) {
    // Length 1 uses its byte three times; length 2 reads offsets 0, 1, 1.
    h = Mix(h,
            static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) |
                static_cast<std::uint64_t>(static_cast<unsigned char>(p[nLength / 2])) << 8 |
                static_cast<std::uint64_t>(static_cast<unsigned char>(p[nLength - 1])) << 16);
  }
  h *= 0x94D049BB133111EBULL;
  return h ^ (h >> 29);
}
