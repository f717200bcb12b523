// funcfile_fuzz.cpp - The function-file loader (LoadFuncFile) on any bytes,
// then what the settings tool does with what it loaded: the custom media
// resolution and the text of every setting. The same bytes are also loaded
// the two other ways the tool has, and every way must list the same custom
// labels: a mapped file pointed into, a stream read in blocks and copied,
// and a mapped file listed straight from the mapping (the full listing).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "customtape.h"
#include "file_util.h"
#include "fuzz_support.h"
#include "labelstream.h"
#include "vofiletool.h"
#include "voprintconf.h"

namespace {

// 'Listing()' - The custom label lines of the full listing, as the settings
// tool prints them from what was loaded.
std::string Listing() {
  char *text = nullptr;
  std::size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  if (out == nullptr) std::abort();
  VoCaption("voprintconf_xj252mk", out, "p", &g_rcInfo, 0);
  std::fclose(out);
  std::string listing(text, size);
  std::free(text);
  return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::ResetSettings();
  ResetDeferredLabels();
  static const std::string path = fuzz::ScratchPath("func");
  if (!fuzz::WriteFile(path, data, size)) return 0;
  {
    UniqueFile file(VoOpenRead(path.c_str()));
    if (!file) return 0;
    LoadFuncFile(file.get(), path.c_str());
  }
  ResolveCustomMedia();
  char text[kValueBufferSize];
  for (int i = 0; i < kParamCount; ++i) GetParamItemValue(i, &g_rcInfo, text, sizeof text);

  // Every listed format has a whole identifier and a name that fits.
  for (std::int32_t k = 0; k < g_tapelist.count; ++k) {
    if (g_tapelist.Identifier(k).size() != 15 || g_tapelist.Name(k).size() > kTapeMaxField)
      std::abort();
  }
  const std::string mapped = Listing();

  // The same bytes read from a memory stream: copied into the list.
  fuzz::ResetSettings();
  std::string bytes(reinterpret_cast<const char *>(data), size);
  if (std::FILE *stream = fmemopen(bytes.data(), bytes.size(), "r")) {
    LoadFuncFile(stream, "func");
    std::fclose(stream);
    if (Listing() != mapped) std::abort();
  }

  // The full listing's way: no list, the labels read from the mapping.
  fuzz::ResetSettings();
  DeferTapeList();
  {
    UniqueFile file(VoOpenRead(path.c_str()));
    if (!file) return 0;
    LoadFuncFile(file.get(), path.c_str());
  }
  if (Listing() != mapped) std::abort();
  fuzz::ResetSettings();
  ResetDeferredLabels();
  return 0;
}
