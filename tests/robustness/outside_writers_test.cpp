// outside_writers_test.cpp - The settings tool against what happens to its
// function file from outside, and against a memory limit.
//
// A package manager, configuration management or an editor may change the
// function file's mode, give it another name for a moment, or replace it
// atomically with the same bytes while the tool runs; none of them takes the
// model's lock. The tool reads the file whole, either as it was or as it is,
// and every run succeeds.
//
// Under a limit on its address space (ulimit -v), a run on a function file
// of a million custom labels never aborts: only the formats that do not fit
// in memory are left out of the list, and the run goes on.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proof_support.h"

namespace {

using namespace proof;

// 'ListingLine()' - The full listing's line of a custom label.
std::string ListingLine(const std::string &name) {
  char line[96];
  std::snprintf(line, sizeof line, "   %-9s : %s\n", name.c_str(), name.c_str());
  return line;
}

// 'FuncWithLabels()' - The sample's function file followed by nCount custom
// labels "L<k>".
std::string FuncWithLabels(const std::string &sampleFunc, int nCount) {
  std::string func = sampleFunc;
  func.reserve(func.size() + static_cast<std::size_t>(nCount) * 28);
  char line[64];
  for (int k = 0; k < nCount; ++k) {
    std::snprintf(line, sizeof line, "VoL%02zX1D046%05X/L%d\n", std::to_string(k).size() + 1,
                  static_cast<unsigned>(k), k);
    func += line;
  }
  return func;
}

TEST(OutsideWriters, ModeLinksAndIdenticalReplacementsNeverFailARun) {
  ScratchRoot root;
  ModelFiles files = SampleModel();
  files.func = FuncWithLabels(files.func, 20000);
  LayModel(root, files);
  const std::string func = root.Path(sample::kFunc);
  const std::string other = root.Path(sample::kInf + "/func.link");
  const std::string staged = root.Path(sample::kInf + "/func.new");

  // The outside writer: chmod, a second name made and removed, and the same
  // bytes written to a new file renamed over the function file, in turn.
  std::atomic<bool> stop{false};
  std::atomic<long> changes{0};
  std::thread writer([&] {
    for (long i = 0; !stop; ++i) {
      switch (i % 3) {
        case 0:
          ::chmod(func.c_str(), (i / 3) % 2 ? 0644 : 0666);
          break;
        case 1:
          if (::link(func.c_str(), other.c_str()) == 0) ::unlink(other.c_str());
          break;
        default:
          if (FILE *f = std::fopen(staged.c_str(), "w")) {
            std::fwrite(files.func.data(), 1, files.func.size(), f);
            std::fclose(f);
            std::rename(staged.c_str(), func.c_str());
          }
      }
      ++changes;
    }
  });

  Tally tally;
  for (int i = 0; i < 60; ++i) {
    const bool listing = i % 2 == 1;
    RunResult o =
        RunProgram(root.dir(), SettingsRun(listing ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"-copy", "2"}));
    ++tally.runs;
    if (o.status == 0 && o.err.empty() &&
        (!listing || o.out.find(ListingLine("L19999")) != std::string::npos))
      ++tally.successes;
    else
      tally.Violation((listing ? "listing" : "settings change") + std::string(": status ") +
                      std::to_string(o.status) + " " + o.err);
  }
  stop = true;
  writer.join();
  tally.Print(
      "outside writers", "settings changes and listings",
      " (" + std::to_string(changes.load()) + " changes of the function file meanwhile)");
  EXPECT_GT(changes.load(), 0);
  EXPECT_EQ(tally.violations, 0);
  EXPECT_EQ(ReadModel(root).func, files.func);
}

// 'Limited()' - A run under an address-space limit of nKiB kibibytes.
Launch Limited(Launch launch, long nKiB) {
  Launch limited{
      "/bin/bash",
      {"bash", "-c", "ulimit -v " + std::to_string(nKiB) + " && exec -a \"$0\" \"$@\"",
       launch.argv[0], launch.binary},
      launch.env};
  limited.argv.insert(limited.argv.end(), launch.argv.begin() + 1, launch.argv.end());
  return limited;
}

TEST(MemoryLimit, AMillionLabelsNeverAbortTheRun) {
  constexpr int kLabels = 1000000;
  ScratchRoot root;
  ModelFiles files = SampleModel();
  files.func = FuncWithLabels(files.func, kLabels);
  LayModel(root, files);

  // From a limit where even the file cannot be read to one where everything
  // fits: a run ends with a listing (status 0) or "cannot open file"
  // (status 1), never with an abort; a listing shows the first labels.
  const long fileKiB = static_cast<long>(files.func.size() / 1024);
  int listed = 0, partial = 0, refused = 0;
  Tally tally;
  for (long extra : {0L, 16384L, 32768L, 49152L, 98304L}) {
    const long limit = 8192 + fileKiB + extra;
    for (bool listing : {true, false}) {
      RunResult o = RunProgram(
          root.dir(), Limited(SettingsRun(listing ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"-media", "L0"}),
                              limit));
      ++tally.runs;
      const std::string what = (listing ? "listing" : "-media L0") + std::string(" under ") +
                               std::to_string(limit) + " KiB: status " +
                               std::to_string(o.status) + " " + o.err;
      if (o.status == 1 && o.err.find(":cannot open file !!") != std::string::npos) {
        ++refused;
        ++tally.failures;
        continue;
      }
      if (o.status != 0 || !o.err.empty()) {
        tally.Violation(what);
        continue;
      }
      ++tally.successes;
      if (!listing) continue;
      if (o.out.find(ListingLine("L0")) == std::string::npos) {
        tally.Violation(what + ": the first label is not listed");
        continue;
      }
      ++listed;
      if (o.out.find(ListingLine("L999999")) == std::string::npos) ++partial;
    }
  }
  tally.Print("memory limit", "a million custom labels",
              " (listings " + std::to_string(listed) + ", of which without the last label " +
                  std::to_string(partial) +
                  "; refused with status 1: " + std::to_string(refused) + ")");
  EXPECT_EQ(tally.violations, 0);
  EXPECT_GT(listed, 0);
  EXPECT_GT(partial, 0)
      << "no limit left formats out: the proof did not reach the list's limit";
  EXPECT_GT(tally.successes - listed, 0) << "-media of the first label never succeeded";
}

}  // namespace
