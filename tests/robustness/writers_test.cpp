// writers_test.cpp - Every writer under the lock: the members of a group
// that administers a model, and root beside them, change it at once without
// losing a change; two models' settings tools save one named settings file
// at once without losing an update or its mode.
//
// The group proof needs root: its runs are made as three users of one group.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proof_support.h"

namespace {

using namespace proof;

constexpr int kGroup = 60100;                   // the operators' group
constexpr int kMembers[] = {60101, 60102, 60103};  // its members
constexpr int kBatches = 6;                     // batches of runs started together, per round

// 'Overlaps()' - The first pair of outside-program calls that overlapped in a
// log of "B <pid>" / "E <pid>" lines, or "".
std::string Overlaps(const std::string &log) {
  std::istringstream lines(log);
  std::string mark, pid, open;
  while (lines >> mark >> pid) {
    if (mark == "B") {
      if (!open.empty()) return "call " + pid + " began inside call " + open;
      open = pid;
    } else {
      if (pid != open) return "call " + pid + " ended outside its own";
      open.clear();
    }
  }
  return open.empty() ? "" : "call " + open + " never ended";
}

// Three members of a group (inf/ root's and the group's, mode 2775, data
// files 0666) and root add formats and change settings at once, each batch
// held at a gate so that the runs overlap. The lock file is made first by
// root in one round, by a member in the other.
TEST(Writers, AGroupAndRootChangeAModelAtOnceAndLoseNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "SKIPPED: runs as other users need root";
  ScratchRoot root;
  ASSERT_EQ(::chmod(root.dir().c_str(), 0755), 0);
  for (const std::string &path : {root.dir(), PrintconfBinaryPath(), PapertoolBinaryPath()})
    if (!OthersCanReach(path)) GTEST_SKIP() << "SKIPPED: other users cannot reach " << path;
  const std::string log = root.Path("cups.log");

  for (bool rootFirst : {true, false}) {
    SCOPED_TRACE(rootFirst ? "lock made by root" : "lock made by a member");
    LayModel(root, SampleModel());
    for (const std::string &file : kDataFiles) ASSERT_EQ(::chmod(root.Path(file).c_str(), 0666), 0);
    ASSERT_EQ(::chown(root.Path(sample::kInf).c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(root.Path(sample::kInf).c_str(), 02775), 0);
    root.Write(sample::kCups,
               "#!/bin/sh\necho \"B $$\" >> " + log + "\nsleep 0.01\necho \"E $$\" >> " + log +
                   "\n",
               0755);
    root.Write("cups.log", "", 0666);
    if (rootFirst) {
      RunResult made = RunProgram(root.dir(), SettingsRun({"-feed", "7"}), 60);
      ASSERT_EQ(made.status, 0) << made.err;
    }

    std::map<std::string, std::string> settingsWanted;  // key -> the batch's line
    std::vector<std::string> added;
    int lost = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
      int gate[2];
      ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
      struct Run {
        std::string what;
        Started started;
      };
      std::vector<Run> runs;
      auto start = [&](Launch launch, int uid, const std::string &what) {
        launch.uid = uid;
        launch.gid = uid < 0 ? -1 : kGroup;
        launch.gateFd = gate[0];
        runs.push_back({what, StartProgram(root.dir(), launch)});
      };
      const struct {
        const char *option, *key;
      } settings[] = {{"-copy", "Copies"}, {"-cutlabel", "CutLabel"}, {"-feed", "Feed"}};
      for (int m = 0; m < 3; ++m) {
        const std::string value = std::to_string(10 * batch + m + 1);
        for (const char *suffix : {"a", "b"}) {
          const std::string name =
              "U" + std::to_string(m) + "-" + std::to_string(batch) + suffix;
          start(LabelRun({"-n", name, "-w", "29", "-h", "70"}), kMembers[m], "add " + name);
          added.push_back(name);
        }
        start(SettingsRun({settings[m].option, value}), kMembers[m],
              std::string("settings ") + settings[m].option);
        settingsWanted[settings[m].key] = std::string(settings[m].key) + "=" + value + "\n";
      }
      const std::string rootName = "R-" + std::to_string(batch);
      start(LabelRun({"-n", rootName, "-w", "29", "-h", "70"}), -1, "add " + rootName);
      added.push_back(rootName);

      const std::string go(runs.size(), 'g');
      ASSERT_EQ(::write(gate[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
      for (const Run &run : runs) {
        RunResult r = WaitProgram(run.started, 120);
        EXPECT_EQ(r.status, 0) << run.what << ": " << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "") << run.what;
      }
      ::close(gate[0]);
      ::close(gate[1]);
      // This batch's three settings changes, of three keys, all stand.
      const std::string rc = root.Read(sample::kRc);
      for (const auto &[key, line] : settingsWanted) {
        lost += rc.find("\n" + line) == std::string::npos;
        EXPECT_NE(rc.find("\n" + line), std::string::npos) << key << " was lost in batch " << batch;
      }
    }

    // Every change is in the files, which agree with each other; no copy is
    // left; no two outside-program calls overlapped.
    const ModelFiles files = ReadModel(root);
    EXPECT_EQ(Inconsistency(files), "");
    for (const std::string &name : added) {
      lost += IdOfName(files.func, name).empty();
      EXPECT_NE(IdOfName(files.func, name), "") << name << " was lost";
    }
    EXPECT_EQ(Leftovers(root), std::vector<std::string>{});
    EXPECT_EQ(Overlaps(root.Read("cups.log")), "");
    struct stat lock {};
    ASSERT_EQ(::stat(root.Path(sample::kInf + "/" + kLockFileName).c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 07777, 0660U);
    EXPECT_EQ(lock.st_gid, static_cast<gid_t>(kGroup));
    std::printf("[writers] %s: %zu adds and %zu settings changes by 3 members and root, "
                "%d batches at a gate: %d lost\n",
                rootFirst ? "lock made by root" : "lock made by a member", added.size(),
                settingsWanted.size() * kBatches, kBatches, lost);
  }
}

// Two models' settings tools save one settings file named with -rcfile,
// outside every model's folder, at once, round after round: each run
// succeeds, neither update is lost, and the file keeps its own mode.
TEST(Writers, TwoModelsSavingOneNamedFileLoseNoUpdate) {
  ScratchRoot root;
  LayModel(root, SampleModel());
  root.MakeModel("xj240");
  root.Write(ScratchRoot::InfPath("xj240", "voxj240func"), SampleModel().func);
  const std::string named = root.Path("mine.rc");
  root.Write("mine.rc", SampleModel().rc, 0640);
  constexpr int kRounds = 40;
  int lost = 0;
  for (int round = 1; round <= kRounds; ++round) {
    const std::string copies = std::to_string(round), feed = std::to_string(100 + round);
    Started a = StartProgram(
        root.dir(),
        {PrintconfBinaryPath(), {kSettingsProg, "-P", "q", "-copy", copies, "-rcfile", named}, {}});
    Started b = StartProgram(
        root.dir(),
        {PrintconfBinaryPath(), {"voprintconf_xj240", "-P", "q", "-feed", feed, "-rcfile", named}, {}});
    for (const Started &run : {a, b}) {
      RunResult r = WaitProgram(run, 60);
      EXPECT_EQ(r.status, 0) << "round " << round << ": " << r.err;
      EXPECT_EQ(r.err, "");
    }
    const std::string text = root.Read("mine.rc");
    if (text.find("\nCopies=" + copies + "\n") == std::string::npos ||
        text.find("\nFeed=" + feed + "\n") == std::string::npos) {
      ++lost;
      ADD_FAILURE() << "round " << round << " lost an update:\n" << text;
    }
    EXPECT_EQ(root.Mode("mine.rc"), 0640) << "round " << round;
  }
  EXPECT_EQ(root.List(""), (std::vector<std::string>{"mine.rc", "vo-root"}))
      << "a copy or backup was left beside the file";
  std::printf("[writers] one named settings file, two models at once: %d rounds, %d updates "
              "lost\n",
              kRounds, lost);
}

}  // namespace
