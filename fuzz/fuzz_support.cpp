// fuzz_support.cpp - Scratch files, the sample model and the state reset
// shared by the fuzz targets.

#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "customtape.h"
#include "file_read.h"
#include "file_util.h"
#include "funcfile.h"
#include "voparams.h"

namespace fuzz {

namespace {

std::string ReadSample(const char *name) {
  std::ifstream in(std::string(VO_SAMPLE_MODEL_DIR) + "/inf/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  // A file that cannot be opened and one that is empty both leave the stream empty, so this one
  // test catches either.
  if (ss.str().empty()) {
    std::fprintf(stderr, "fuzz: cannot read the sample model's %s\n", name);
    std::abort();
  }
  return ss.str();
}

const std::string &ScratchDir() {
  static const std::string dir = [] {
    // An empty TMPDIR counts as unset, so the directory then goes under /tmp.
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vo-fuzz-XXXXXX";
    // mkdtemp() replaces the six X characters in place, so pattern holds the finished path once
    // the call succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz: mkdtemp");
      std::abort();
    }
    return pattern;
  }();
  return dir;
}

}  // namespace

std::string ScratchPath(const std::string &name) { return ScratchDir() + "/" + name; }

bool WriteFile(const std::string &path, const std::uint8_t *data, std::size_t size) {
  std::FILE *fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, fp) == size;
  // fclose() stands first so that the stream is closed even after a short write. It also flushes
  // buffered bytes, so a full disk may show up only here.
  return std::fclose(fp) == 0 && ok;
}

bool WriteFile(const std::string &path, const std::string &text) {
  return WriteFile(path, reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

const std::string &SampleFunc() {
  static const std::string text = ReadSample("voxj252mkfunc");
  return text;
}

const std::string &SampleRc() {
  static const std::string text = ReadSample("voxj252mkrc");
  return text;
}

void ResetSettings() {
  clear_tapelist(&g_tapelist);
  VoResetSettings();
}

int LoadFuncPath(const std::string &path) {
  UniqueFd fd(VoOpenRegular(path.c_str()));
  if (!fd.valid()) return -1;
  return LoadFuncFile(fd.get(), path.c_str());
}

void LoadSampleFunc() {
  ResetSettings();
  // The sample is written to the scratch directory on the first call only; later calls reset the
  // settings and load that same copy again, so no target may write to "sample-func".
  static const std::string path = [] {
    std::string p = ScratchPath("sample-func");
    if (!WriteFile(p, SampleFunc())) std::abort();
    return p;
  }();
  if (LoadFuncPath(path) != 0) std::abort();
}

}  // namespace fuzz
