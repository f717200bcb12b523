// fault_injection_test.cpp - Every file-system call of an operation fails
// once: the operation either completes or fails as documented, and never
// leaves a file half changed or a copy behind.
//
// For a settings change, an add, a replace (add of a name the model holds)
// and a removal on the sample model, a first run counts the calls of each
// kind (open for writing, read, write, fsync, close, rename, link, unlink,
// fchmod). Then, for every kind, every N from 1 to that count and both EIO
// and ENOSPC, the model is laid out afresh and the operation runs with its
// Nth call of that kind failing. After each run:
//   - status 0: every file holds the complete new content (mode 0666 where
//     it was rewritten), or
//   - the documented failure with its message: every file byte-identical to
//     before (a failed add of a name the model holds included: the old
//     format stays);
//   - nothing but the four data files in inf/.
// The figures (runs, successes, failures, violations) are printed.

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proof_support.h"

namespace {

using namespace proof;

// 'ProveEveryStep()' - Run an operation with each of its calls failing in
// turn; returns the tally.
Tally ProveEveryStep(const Operation &op, const ModelFiles &before, const std::string &newRc) {
  ScratchRoot root;
  const std::string report = root.Path("fault-report");
  Tally tally;

  // The count of each kind of call, from a run where nothing fails; that
  // run must succeed.
  LayModel(root, before);
  RunResult clean = RunProgram(root.dir(), WithInjector(op.launch, {}, report), 20);
  Report counts = ReadReport(report);
  Verdict baseline = JudgeFinished(op, before, Observe(root), clean, 0, newRc);
  EXPECT_EQ(baseline.kind, Verdict::kSuccess) << "the run without faults: " << baseline.why;
  EXPECT_TRUE(counts.present) << "the injector wrote no report";

  std::string callText;
  long notReached = 0;
  std::map<std::string, long> readFaults;  // runs whose failed read was of each file
  for (const std::string &kind : CallKinds()) {
    long total = counts.counts[kind];
    callText += (callText.empty() ? "" : ", ") + kind + " " + std::to_string(total);
    for (long n = 1; n <= total; ++n) {
      for (int error : {EIO, ENOSPC}) {
        LayModel(root, before);
        RunResult o = RunProgram(root.dir(),
                                 WithInjector(op.launch, {kind, n, error, false}, report), 20);
        Report seen = ReadReport(report);
        if (seen.injected == 0) ++notReached;
        if (!seen.readFault.empty())
          ++readFaults[seen.readFault.substr(seen.readFault.rfind('/') + 1)];
        ++tally.runs;
        Verdict v = JudgeFinished(op, before, Observe(root), o, error, newRc);
        if (v.kind == Verdict::kSuccess) ++tally.successes;
        if (v.kind == Verdict::kFailure) ++tally.failures;
        if (v.kind == Verdict::kViolation)
          tally.Violation(kind + " #" + std::to_string(n) + " " + ErrorText(error) + ": " +
                          v.why);
      }
    }
  }
  std::string readText;
  for (const auto &[file, runs] : readFaults)
    readText += (readText.empty() ? "" : ", ") + file + " " + std::to_string(runs);
  tally.Print("fault injection", op.title,
              " (calls: " + callText + "; fault not reached in " + std::to_string(notReached) +
                  "; runs with a failed read, by file: " +
                  (readText.empty() ? "none" : readText) + ")");
  EXPECT_EQ(notReached, 0) << "runs whose calls differed from the counting run";
  tally.readFaults = readFaults;
  return tally;
}

std::string SettingsWithCopies(const std::string &rc, const std::string &copies) {
  return SetRcValue(rc, "Copies", copies);
}

TEST(FaultInjection, SettingsChange) {
  ModelFiles before = SampleModel();
  Tally t = ProveEveryStep(SettingsChange("settings change (-copy 3)", {"-copy", "3"}), before,
                           SettingsWithCopies(before.rc, "3"));
  EXPECT_GT(t.runs, 0);
  EXPECT_EQ(t.violations, 0);
  // Every file the tool reads is read with read(2), the function file too,
  // so that its read errors are proven here like every other file's.
  EXPECT_GT(t.readFaults["voxj252mkfunc"], 0);
  EXPECT_GT(t.readFaults["voxj252mkrc"], 0);
}

TEST(FaultInjection, Add) {
  ModelFiles before = SampleModelSelectingCustom();
  Tally t = ProveEveryStep(AddLabel("add (-n 'Price tag' -w 29 -h 70)", "Price tag", 29, 70),
                           before, before.rc);
  EXPECT_GT(t.runs, 0);
  EXPECT_EQ(t.violations, 0);
}

TEST(FaultInjection, Replace) {
  ModelFiles before = SampleModelSelectingCustom();
  Tally t = ProveEveryStep(
      AddLabel("replace (-n 'Shelf label' -w 38 -h 90)", kSampleCustomName, 38, 90), before,
      before.rc);
  EXPECT_GT(t.runs, 0);
  EXPECT_EQ(t.violations, 0);
}

TEST(FaultInjection, Removal) {
  ModelFiles before = SampleModelSelectingCustom();
  Tally t = ProveEveryStep(RemoveLabel("removal (-d 'Shelf label')", kSampleCustomName),
                           before, before.rc);
  EXPECT_GT(t.runs, 0);
  EXPECT_EQ(t.violations, 0);
}

}  // namespace
