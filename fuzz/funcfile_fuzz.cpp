// funcfile_fuzz.cpp - The function-file loader (LoadFuncFile) on any bytes,
// then what the settings tool does with what it loaded: the custom media
// resolution and the text of every setting.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "customtape.h"
#include "file_util.h"
#include "fuzz_support.h"
#include "vofiletool.h"
#include "voprintconf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::ResetSettings();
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
    if (g_tapelist.Identifier(k).size() != 15 ||
        g_tapelist.Name(k).size() > kTapeMaxField)
      std::abort();
  }
  return 0;
}
