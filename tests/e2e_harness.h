// e2e_harness.h - Runs the real programs against model folders laid out in a
// scratch directory: the one launcher of the end-to-end tests and the
// robustness proofs, and the scratch install roots.
//
// The test builds of the programs take "vo-root" (relative) as install root,
// and every run starts with the scratch directory as working directory, so a
// model lives at <scratch>/vo-root/<code>/inf and .../lpd.

#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// One run of a program: the binary, its argument vector (argv[0] is the
// program name it sees) and environment entries ("NAME=value") that are
// added to the test's own environment, each replacing an entry of its name.
// A run may be made as another user of one group (uid and gid, root only),
// and held at a gate: it reads one byte from gateFd before the program
// starts, so that runs started one after another begin together when the
// test writes one byte for each.
struct Launch {
  std::string binary;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  int uid = -1;
  int gid = -1;
  int gateFd = -1;
};

// What a run of a program left behind.
struct RunResult {
  int status = -1;        // exit status (0..255), or 128 + signal number
  std::string out;        // standard output
  std::string err;        // standard error
  bool timedOut = false;  // killed because it outlasted its time limit
};

// A run started and not yet waited for: the process and its capture files.
struct Started {
  int pid = -1;
  std::string outPath, errPath;
};

// The one launcher of the tests. A run starts in two halves, so that one
// thread can have many runs going at once: a fork from a process with many
// threads can hang its child under an emulator (qemu-user), so runs that
// must overlap are started this way from one thread.

// 'StartProgram()' - Start a run with dir as working directory, standard
// input from /dev/null, standard output and error captured to files in
// dir. With stdoutFd, the run's standard output is that descriptor (a pipe,
// a test's reader) instead of a capture file.
Started StartProgram(const std::string &dir, const Launch &launch, int stdoutFd = -1);

// 'WaitProgram()' - Wait for a started run and collect what it left. With a
// time limit (seconds, above 0) a run that has not ended by then is killed
// with SIGKILL and marked timedOut; without one the wait has no end.
RunResult WaitProgram(const Started &run, double timeLimitSeconds = 0);

// 'RunProgram()' - StartProgram() and WaitProgram().
RunResult RunProgram(const std::string &dir, const Launch &launch,
                     double timeLimitSeconds = 0);

// A scratch directory holding one install root; removed on destruction.
class ScratchRoot {
 public:
  ScratchRoot();
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot &) = delete;
  ScratchRoot &operator=(const ScratchRoot &) = delete;

  // 'Renew()' - Remove the scratch directory with all it holds and start
  // on a new, empty one.
  void Renew();

  // The scratch directory (absolute).
  const std::string &dir() const { return dir_; }
  // Absolute path of a path relative to the scratch directory.
  std::string Path(const std::string &rel) const { return dir_ + "/" + rel; }
  // Path of a file of a model, relative to the scratch directory:
  // InfPath("xj252mk", "voxj252mkrc") -> "vo-root/xj252mk/inf/voxj252mkrc".
  static std::string InfPath(const std::string &code, const std::string &file);
  static std::string LpdPath(const std::string &code, const std::string &file);

  // Create vo-root/<code>/inf and vo-root/<code>/lpd.
  void MakeModel(const std::string &code) const;
  // Write a file (parents created), with the given mode.
  void Write(const std::string &rel, const std::string &content, unsigned mode = 0644) const;
  // Make a character device node (root only); false when it cannot be made.
  bool MakeCharDevice(const std::string &rel, unsigned major, unsigned minor) const;
  // Whole content of a file; fails the current test when it cannot be read.
  std::string Read(const std::string &rel) const;
  bool Exists(const std::string &rel) const;
  // Permission bits of a file, or -1.
  int Mode(const std::string &rel) const;
  // Mode and content of every entry of a directory, by name; a directory
  // shows as {-2, "(directory)"}, a symbolic link as {-3, "-> <target>"}. Comparing two
  // snapshots shows that a run changed nothing.
  using Snap = std::map<std::string, std::pair<int, std::string>>;
  Snap Snapshot(const std::string &rel) const;
  // Names in a directory (without "." and ".." and the model's lock file
  // kLockFileName), sorted.
  std::vector<std::string> List(const std::string &rel) const;

  // Run a program with argv (argv[0] is the program name it sees) in the
  // scratch directory, with standard input from /dev/null.
  RunResult Run(const std::string &binary, const std::vector<std::string> &argv) const;

  // Run() in two halves (see StartProgram()), for runs that must overlap.
  using Started = ::Started;
  Started Start(const std::string &binary, const std::vector<std::string> &argv,
                int stdoutFd = -1) const;
  RunResult Wait(const Started &run) const;

 private:
  void Make();

  std::string dir_;
};

// The model's lock file in its inf/ folder.
inline const std::string kLockFileName = ".lock";

// The model most tests lay out, and its files relative to the scratch
// directory.
namespace sample {
inline const std::string kCode = "xj252mk";
inline const std::string kInf = "vo-root/xj252mk/inf";
inline const std::string kFunc = ScratchRoot::InfPath("xj252mk", "voxj252mkfunc");
inline const std::string kRc = ScratchRoot::InfPath("xj252mk", "voxj252mkrc");
inline const std::string kPaper = ScratchRoot::InfPath("xj252mk", "paperinfxj252mk");
inline const std::string kArea = ScratchRoot::InfPath("xj252mk", "ImagingArea");
inline const std::string kCups = ScratchRoot::LpdPath("xj252mk", "vopapertoolcups");
}  // namespace sample

// 'OthersCanReach()' - Whether every folder above a path lets other users
// in, so that a run made as another user can reach it.
bool OthersCanReach(const std::string &path);

// Paths of the test builds of the programs.
const char *PrintconfBinary();
const char *PapertoolBinary();
// The same programs built with the short lock wait of the bounded wait's
// tests (ShortLockWaitSeconds()).
const char *PrintconfShortWaitBinary();
const char *PapertoolShortWaitBinary();
int ShortLockWaitSeconds();
