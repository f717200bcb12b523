// kill_test.cpp - A run killed with SIGKILL at any moment leaves every file
// with its complete old or new content, and running the same command again
// leaves the model consistent.
//
// Two proofs:
//   - at every step: on the sample model, each operation is killed just
//     before its Nth call of each kind (the injector sends the signal), for
//     every N;
//   - at random moments: adds, replaces, removals and settings saves on
//     files of 20,000 lines, killed after a random delay within the time an
//     uninterrupted run of the same kind takes.
// After each kill: every data file is its complete old or new content (for
// a replace, the state after its removal counts too), then the same command
// runs again to its end and must succeed, leave every identifier of the
// function file with its lines in the paper information and imaging-area
// files (and no line there whose identifier the function file lacks), keep
// every other format, and leave beside the files only names that a later
// run reuses or removes.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proof_support.h"

namespace {

using namespace proof;

// The figures of a kill proof.
struct KillTally {
  Tally tally;  // runs and violations
  long killed = 0, finished = 0;
  void Print(const std::string &subject, const std::string &extra) const {
    std::printf(
        "[kill -9] %s: runs %ld, killed %ld, finished before the kill %ld, violations %ld%s\n",
        subject.c_str(), tally.runs, killed, finished, tally.violations, extra.c_str());
    tally.PrintDetails();
  }
};

// 'JudgeKill()' - The state after a kill, and after the rerun that follows.
void JudgeKill(const ScratchRoot &root, const Operation &op, const ModelFiles &before,
               const RunResult &killedRun, const std::string &newRc, const std::string &where,
               KillTally &kt) {
  ++kt.tally.runs;
  if (killedRun.status == 128 + SIGKILL)
    ++kt.killed;
  else
    ++kt.finished;
  std::string why = JudgeInterrupted(op, before, ReadModel(root), newRc);
  if (why.empty()) {
    RunResult again = RunProgram(root.dir(), op.launch, 60);
    why = JudgeRerun(op, before, Observe(root), again, newRc);
  }
  if (!why.empty()) kt.tally.Violation(op.title + ", " + where + ": " + why);
}

// 'KillAtEveryStep()' - Kill an operation before each of its calls in turn.
void KillAtEveryStep(const Operation &op, const ModelFiles &before, const std::string &newRc,
                     KillTally &kt) {
  ScratchRoot root;
  const std::string report = root.Path("fault-report");
  LayModel(root, before);
  RunProgram(root.dir(), WithInjector(op.launch, {}, report), 20);
  Report counts = ReadReport(report);
  ASSERT_TRUE(counts.present) << "the injector wrote no report";
  for (const std::string &kind : CallKinds()) {
    for (long n = 1; n <= counts.counts[kind]; ++n) {
      LayModel(root, before);
      RunResult o =
          RunProgram(root.dir(), WithInjector(op.launch, {kind, n, 0, true}, report), 20);
      ReadReport(report);
      JudgeKill(root, op, before, o, newRc, "killed before " + kind + " #" + std::to_string(n),
                kt);
    }
  }
}

TEST(Kill, BeforeEveryStep) {
  ModelFiles plain = SampleModel();
  ModelFiles selecting = SampleModelSelectingCustom();
  KillTally kt;
  KillAtEveryStep(SettingsChange("settings change", {"-copy", "3"}), plain,
                  SetRcValue(plain.rc, "Copies", "3"), kt);
  KillAtEveryStep(AddLabel("add", "Price tag", 29, 70), selecting, selecting.rc, kt);
  KillAtEveryStep(AddLabel("replace", kSampleCustomName, 38, 90), selecting, selecting.rc, kt);
  KillAtEveryStep(RemoveLabel("removal", kSampleCustomName), selecting, selecting.rc, kt);
  kt.Print("sample model, before every call", "");
  EXPECT_GT(kt.tally.runs, 0);
  EXPECT_EQ(kt.tally.violations, 0);
}

// ---------------------------------------------------------------------------
// Random moments on large files

constexpr int kFormats = 20000;      // lines of each large file
constexpr int kSelectedFormat = 42;  // the format the settings file selects

std::string FormatName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%05d", i);
  return name;
}

// A model whose function, paper information and imaging-area files hold
// 20,000 formats (sizes from the worked-out table, unique identifiers).
ModelFiles LargeModel(std::vector<std::string> *ids) {
  ModelFiles sample = SampleModel();
  const std::string section = "[CustomTape]\n";
  ModelFiles files;
  files.func = sample.func.substr(0, sample.func.find(section) + section.size());
  // None of them is 38 x 90 mm, the size that the replaces below give the
  // six-byte names: the identifier that a replace makes (its clock digits
  // are the clock's) can then never equal one of these by chance.
  const int sizes[][2] = {{29, 70}, {62, 29}};
  for (int i = 0; i < kFormats; ++i) {
    const int *size = sizes[i % 2];
    char id[32];
    std::snprintf(id, sizeof id, "VoL%02X%02X%03X%01X%04X", 6, size[0], size[1],
                  (i >> 16) & 0xF, i & 0xFFFF);
    ids->push_back(id);
    std::string name = FormatName(i);
    files.func += std::string(id) + "/" + name + "\n";
    files.paper += std::string(id) + "/" + name + ":" + PaperNumbers(size[0], size[1]);
    files.area += std::string(id) + ":" + AreaNumbers(size[0], size[1]);
  }
  files.rc = SetRcValue(sample.rc, "MediaSize", (*ids)[kSelectedFormat]);
  return files;
}

TEST(Kill, AtRandomMomentsOnLargeFiles) {
  std::vector<std::string> ids;
  const ModelFiles before = LargeModel(&ids);
  // Runs go on until this many were killed (a run may end before its
  // kill), but never beyond twice as many runs.
  const char *runsText = std::getenv("VO_KILL_RUNS");
  const long wantKilled = runsText != nullptr ? std::atol(runsText) : 200;
  const char *seedText = std::getenv("VO_PROOF_SEED");
  const unsigned seed =
      seedText != nullptr ? static_cast<unsigned>(std::atol(seedText)) : 20260315U;
  std::mt19937 rng(seed);
  ScratchRoot root;

  // Operation i of a kind, and the settings file it writes.
  auto make = [&](int kind, int i, std::string *newRc) {
    int target = rng() % 3 == 0 ? kSelectedFormat : static_cast<int>(rng() % kFormats);
    *newRc = before.rc;
    switch (kind) {
      case 0:
        return AddLabel("add", "K" + std::to_string(i), 29, 70);
      case 1:
        return AddLabel("replace", FormatName(target), 38, 90);
      case 2:
        return RemoveLabel("removal", FormatName(target));
      default:
        if (i % 2 == 0) {
          std::string copies = std::to_string(1 + rng() % 999);
          *newRc = SetRcValue(before.rc, "Copies", copies);
          return SettingsChange("settings save", {"-copy", copies});
        }
        *newRc = SetRcValue(before.rc, "MediaSize", ids[target]);
        return SettingsChange("settings save", {"-media", FormatName(target)});
    }
  };

  // How long an uninterrupted run of each kind takes (the quickest of
  // three); each must succeed.
  double seconds[4] = {};
  for (int kind = 0; kind < 4; ++kind) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::string newRc;
      Operation op = make(kind, kind, &newRc);
      LayModel(root, before);
      auto start = std::chrono::steady_clock::now();
      RunResult o = RunProgram(root.dir(), op.launch, 60);
      double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (attempt == 0 || took < seconds[kind]) seconds[kind] = took;
      Verdict v = JudgeFinished(op, before, Observe(root), o, 0, newRc);
      EXPECT_EQ(v.kind, Verdict::kSuccess) << op.title << " without a kill: " << v.why;
    }
  }

  KillTally kt;
  long perKind[4] = {};
  for (int i = 0; kt.killed < wantKilled && i < 2 * wantKilled; ++i) {
    int kind = i % 4;
    std::string newRc;
    Operation op = make(kind, i, &newRc);
    LayModel(root, before);
    std::uniform_real_distribution<double> delay(0.0, seconds[kind]);
    double wait = delay(rng);
    Started started = StartProgram(root.dir(), op.launch);
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    ::kill(started.pid, SIGKILL);
    RunResult o = WaitProgram(started, 60);
    ++perKind[kind];
    char where[64];
    std::snprintf(where, sizeof where, "run %d, killed after %.1f ms", i, wait * 1000);
    JudgeKill(root, op, before, o, newRc, where, kt);
  }
  char extra[256];
  std::snprintf(extra, sizeof extra,
                " (adds %ld, replaces %ld, removals %ld, settings saves %ld; uninterrupted "
                "%.0f/%.0f/%.0f/%.0f ms; seed %u)",
                perKind[0], perKind[1], perKind[2], perKind[3], seconds[0] * 1000,
                seconds[1] * 1000, seconds[2] * 1000, seconds[3] * 1000, seed);
  kt.Print("20,000-line files, random moments", extra);
  EXPECT_GE(kt.killed, wantKilled);
  EXPECT_EQ(kt.tally.violations, 0);
}

}  // namespace
