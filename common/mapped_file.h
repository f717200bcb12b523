// mapped_file.h - A regular file's bytes mapped read-only, safe when the file
// shrinks while it is mapped.
//
// A model's function file may hold hundreds of thousands of lines. Mapping it
// lets the settings tool point into its bytes instead of copying them into
// memory of its own, which costs far more than reading. The tools never
// change a data file in place (every rewrite is a rename, which leaves the
// mapped file as it was), but a copy made over the file by hand does: the
// pages past its new end vanish from every mapping, and the next touch of
// one would kill the process with SIGBUS, while the bytes still there may
// change under the reader. A guarded mapping instead shows zero bytes from a
// lost page on, and records the loss; it also keeps the file open, so that a
// change of its size or of its times since it was mapped is seen.
// Its owner checks before it trusts or writes anything taken from the
// mapping, so a file changed under the reader is treated as a read error.
//
// One guarded mapping exists at a time (the tools map one file per run).

#pragma once

#include <cstddef>

// 'VoMapGuarded()' - Map the nSize bytes (more than 0) of the regular file
// open on fd, read only; pszPath names the file for VoGuardedMapLost().
// Returns the mapping, or null when the file cannot be mapped, its size is
// not nSize (any more), or a guarded mapping exists already (the caller then
// reads the file instead).
const char *VoMapGuarded(int fd, std::size_t nSize, const char *pszPath);

// 'VoUnmapGuarded()' - Release the guarded mapping (null is ignored).
void VoUnmapGuarded(const char *pMap, std::size_t nSize);

// 'VoGuardedMapLost()' - The mapped file's path when part of the mapping was
// lost, or the file's size, modification time or change time changed since
// it was mapped (a change of its mode counts too); otherwise null. The loss stays recorded
// until the next VoMapGuarded().
const char *VoGuardedMapLost();

// 'VoReleaseMappedPages()' - Drop the whole pages of bytes [nFrom, nTo) of a
// mapping from the process's memory; the file's own cached pages stay, and a
// later touch maps them again.
void VoReleaseMappedPages(const char *pMap, std::size_t nFrom, std::size_t nTo);
