// listing_capture.h - For tests: the full listing as VoCaption() writes it,
// captured in a string.

#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "usage.h"

// 'CaptureListing()' - The full listing for the printer name "shelf".
inline std::string CaptureListing() {
  char *text = nullptr;
  std::size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  VoCaption("voprintconf_xj252mk", out, "shelf", &g_rcInfo, 0);
  std::fclose(out);
  std::string listing(text, size);
  std::free(text);
  return listing;
}
