// concurrency_e2e_test.cpp - Many runs of both tools at once against one
// model: the model's lock must keep every update and every file whole.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace {

using namespace sample;

// Matches do not overlap, because the search resumes behind the whole match. The needle must not
// be empty: the position would then never advance and the loop would not end.
std::size_t CountOf(const std::string &text, const std::string &needle) {
  std::size_t count = 0;
  for (std::size_t pos = text.find(needle); pos != std::string::npos;
       pos = text.find(needle, pos + needle.size()))
    ++count;
  return count;
}

TEST(Concurrency, ParallelAddsAndSavesLoseNothing) {
  ScratchRoot root;
  root.MakeModel(kCode);
  // The range 1~999 admits the values 1 to 12 that the settings runs pass with -copy.
  root.Write(ScratchRoot::InfPath(kCode, "voxj252mkfunc"),
             "[SelectionItem]\nCopies={\"1~999\"}\n[CustomTape]\n");
  root.Write(ScratchRoot::InfPath(kCode, "voxj252mkrc"), "[shelf]\nCopies=1\n");
  root.Write(ScratchRoot::InfPath(kCode, "paperinfxj252mk"), "");
  root.Write(ScratchRoot::InfPath(kCode, "ImagingArea"), "");
  root.Write(ScratchRoot::LpdPath(kCode, "vopapertoolcups"), "#!/bin/sh\nexit 0\n", 0755);

  // Every run is started before the first is waited for, all from this one
  // thread (see ScratchRoot::Start()).
  constexpr int kRuns = 12;
  std::vector<ScratchRoot::Started> addRuns, saveRuns;
  for (int i = 0; i < kRuns; ++i) {
    // Each add has a name and a height of its own, so run 3 adds label3 as 29 by 13 and no add
    // repeats another.
    addRuns.push_back(root.Start(PapertoolBinary(),
                                 {"vopapertoollpr_xj252mk", "-P", "shelf", "-n",
                                  "label" + std::to_string(i), "-w", "29", "-h",
                                  std::to_string(10 + i)}));
    saveRuns.push_back(root.Start(PrintconfBinary(), {"voprintconf_xj252mk", "-P", "shelf",
                                                      "-copy", std::to_string(i + 1)}));
  }
  // Waiting in start order is enough, since a run that ended early keeps its status until it is
  // collected.
  std::vector<RunResult> adds, saves;
  for (int i = 0; i < kRuns; ++i) {
    adds.push_back(root.Wait(addRuns[i]));
    saves.push_back(root.Wait(saveRuns[i]));
  }

  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(adds[i].status, 0) << adds[i].out;
    EXPECT_EQ(saves[i].status, 0) << saves[i].err;
  }
  std::string func = root.Read(ScratchRoot::InfPath(kCode, "voxj252mkfunc"));
  std::string paper = root.Read(ScratchRoot::InfPath(kCode, "paperinfxj252mk"));
  std::string area = root.Read(ScratchRoot::InfPath(kCode, "ImagingArea"));
  for (int i = 0; i < kRuns; ++i) {
    std::string name = "label" + std::to_string(i);
    // The slash and the line end pin the whole name. Without the line end, label1 would also be
    // counted in label10 and label11.
    EXPECT_EQ(CountOf(func, "/" + name + "\n"), 1U) << name;
    EXPECT_EQ(CountOf(paper, "/" + name + ":"), 1U) << name;
  }
  // The file began empty, so twelve line ends mean one line from each add.
  EXPECT_EQ(CountOf(area, "\n"), static_cast<std::size_t>(kRuns));

  // The settings file is whole: one of the runs' values, fifteen lines.
  std::string rc = root.Read(ScratchRoot::InfPath(kCode, "voxj252mkrc"));
  EXPECT_TRUE(
      std::regex_search(rc, std::regex("^\\[shelf\\]\nCopies=([1-9]|1[0-2])\nCutLabel=0\n")))
      << rc;
  // Fifteen lines are the section line and fourteen rows: the table has fifteen, but Language is
  // not written, which is why CutLabel follows Copies above.
  EXPECT_EQ(CountOf(rc, "\n"), 15U);
  for (const std::string &name : root.List(ScratchRoot::InfPath(kCode, "")))
    EXPECT_TRUE(name.find(".$$$") == std::string::npos &&
                name.find(".old") == std::string::npos)
        << name;
}

}  // namespace
