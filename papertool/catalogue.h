// catalogue.h - The label catalogue and page constraint writers for
// page-description files whose "*PageSize" entries name custom label
// formats by their identifiers.

#pragma once

#include <cstdint>
#include <cstdio>

// 'List_Lable()' - Write the label catalogue "<path>.list" of the custom
// label formats that a page-description file declares as page sizes. The
// catalogue is replaced atomically. Returns the number of entries, or -1
// when the input cannot be opened or read, the catalogue path does not fit
// or the catalogue cannot be written.
int List_Lable(const char *pszPath);

// 'SetConstraints()' - Write the UI constraint lines of the margins that
// cannot go with a page size of nSize. Always returns 0; a page size name
// too long for a 1023-byte line writes nothing.
int SetConstraints(std::FILE *stream, const char *pszPageSizeName, std::int64_t nSize);
