// hash.h - The one hash function of the tools: 64 bits over a text of known
// length, eight bytes at a time. Used by the custom label list's duplicate
// index and for the settings file's temporary name; nothing stores it.

#pragma once

#include <cstddef>
#include <cstdint>

// 'VoHash()' - Hash of the nLength bytes at p; nothing beyond them is read.
std::uint64_t VoHash(const char *p, std::size_t nLength);
