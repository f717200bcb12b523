// funcfile_fuzz.cpp - The function-file loader (LoadFuncFile) on any bytes,
// then what the settings tool does with what it loaded: the custom media
// resolution, the text of every setting and the full listing.
//
// The custom label list is checked against a plain model of it computed
// here from the same bytes. The bytes are loaded twice: into an empty list,
// which keeps the file's bytes and points into them, and into a list that
// holds one format already, which refuses the bytes and copies every format
// it takes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "customtape.h"
#include "fuzz_support.h"
#include "paramtable.h"
#include "rcfile.h"
#include "usage.h"
#include "voparams.h"

namespace {

struct ModelLabel {
  std::string name;
  std::string id;
};

// 'HexDigit()' - Value of a hexadecimal digit, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 'KeepFormat()' - Add a format to the model unless a field is too long or
// an equal name or identifier is kept already.
void KeepFormat(std::vector<ModelLabel> *pKept, std::string_view name, std::string_view id) {
  if (name.size() > 32 || id.size() > 32) return;
  for (const ModelLabel &t : *pKept) {
    if (t.name == name || t.id == id) return;
  }
  pKept->push_back({std::string(name), std::string(id)});
}

// 'ModelFormats()' - The formats the list must hold after loading the bytes
// into a list that held `kept` before.
std::vector<ModelLabel> ModelFormats(std::string_view bytes, std::vector<ModelLabel> kept) {
  constexpr std::size_t kPiece = 1023;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // A piece: up to the next line feed among the next 1023 bytes (passed
    // over), else those 1023 bytes.
    std::string_view rest = bytes.substr(pos, kPiece);
    std::size_t newline = rest.find('\n');
    std::string_view piece =
        newline == std::string_view::npos ? rest : rest.substr(0, newline);
    pos += newline == std::string_view::npos ? piece.size() : piece.size() + 1;

    std::string_view seen = piece.substr(0, piece.find('\0'));
    std::size_t m = seen.find("VoL");
    if (m == std::string_view::npos) continue;
    std::string_view line = seen.substr(m);
    if (line.size() <= 15 || line[15] != '/') continue;
    int high = HexDigit(line[3]);
    int low = HexDigit(line[4]);
    if (high < 0 || low < 0) continue;
    std::size_t recorded = static_cast<std::size_t>(high * 16 + low);
    if (recorded > 100) continue;
    KeepFormat(&kept, line.substr(16, recorded), line.substr(0, 15));
  }
  return kept;
}

// 'CheckList()' - Abort unless g_tapelist holds exactly the model's formats
// in the model's order.
void CheckList(const std::vector<ModelLabel> &model) {
  if (g_tapelist.count != static_cast<std::int32_t>(model.size())) {
    std::fprintf(stderr, "funcfile: %d formats listed, %zu expected\n", g_tapelist.count,
                 model.size());
    std::abort();
  }
  for (std::int32_t k = 0; k < g_tapelist.count; ++k) {
    if (g_tapelist.Name(k) != model[k].name || g_tapelist.Identifier(k) != model[k].id) {
      std::fprintf(stderr, "funcfile: format %d differs from the expected one\n", k);
      std::abort();
    }
  }
}

// 'UseSettings()' - What the settings tool does after the load.
void UseSettings() {
  ResolveCustomMedia();
  char text[kValueBufferSize];
  for (int i = 0; i < kParamCount; ++i) GetParamItemValue(i, &g_rcInfo, text, sizeof text);
  static std::FILE *sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) std::abort();
  VoCaption("voprintconf_xj252mk", sink, "shelf", &g_rcInfo, 0);
}

constexpr char kSeedName[] = "62x100";
constexpr char kSeedId[] = "VoL063E064A1B2C";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string path = fuzz::ScratchPath("func");
  if (!fuzz::WriteFile(path, data, size)) return 0;
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);

  // Into an empty list: the list points into the file's bytes.
  fuzz::ResetSettings();
  if (fuzz::LoadFuncPath(path) != 0) std::abort();
  CheckList(ModelFormats(bytes, {}));
  UseSettings();

  // Into a list that holds a format: the formats are copied.
  fuzz::ResetSettings();
  if (add_tape(&g_tapelist, kSeedName, kSeedId) != 1) std::abort();
  if (fuzz::LoadFuncPath(path) != 0) std::abort();
  CheckList(ModelFormats(bytes, {{kSeedName, kSeedId}}));
  UseSettings();

  fuzz::ResetSettings();
  return 0;
}
