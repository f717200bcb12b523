// hostile_files_test.cpp - Paths that are no regular files, and symbolic
// links planted where the tools make their copies.
//
// Special files: a settings path (given with -rcfile, or the model's own)
// that names a character device, a FIFO, a directory or a socket is refused
// with error 1 naming it, at once (a FIFO without a writer must not block),
// and stays what it was; /dev/null itself is tried in a private mount
// namespace whose /dev holds a null device of its own, so that no fault can
// touch the machine's. A FIFO or device in place of one of the label tool's
// files makes the operation fail without blocking and without changing any
// file.
//
// Planted links: in a model whose inf/ is writable by everybody (mode
// 0777), a symbolic link to a file outside the model is planted at a data
// file's ".$$$" copy name, at the settings file's ".old" name and at the
// settings tool's temporary file; each operation still succeeds and the
// link's target keeps its content and mode.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proof_support.h"

namespace {

using namespace proof;

constexpr double kNoBlockSeconds = 5;  // a refusal comes at once; a blocked run is killed

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The kind of a directory entry, without following a link.
std::string KindOf(const std::string &path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISREG(st.st_mode)) return "regular file";
  if (S_ISDIR(st.st_mode)) return "directory";
  if (S_ISCHR(st.st_mode)) return "character device";
  if (S_ISFIFO(st.st_mode)) return "FIFO";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISLNK(st.st_mode)) return "symbolic link";
  return "other";
}

std::string RunText(const RunResult &o) {
  return "status " + std::to_string(o.status) + (o.timedOut ? " (blocked: killed)" : "") +
         ", stdout '" + o.out + "', stderr '" + o.err + "'";
}

// 'RunWithOwnDevNull()' - Run a launch in a private mount namespace whose
// /dev is a fresh memory file system holding only a null device; *kind
// receives what /dev/null is once the run has ended. False when no such
// namespace can be made.
bool RunWithOwnDevNull(const ScratchRoot &root, const Launch &launch, RunResult *outcome,
                       std::string *kind) {
  const std::string result = root.Path("ns-result");
  const std::string out = root.Path("ns-out"), err = root.Path("ns-err");
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(90);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(91);
    if (::mount("tmpfs", "/dev", "tmpfs", 0, "size=64k,mode=0755") != 0) ::_exit(92);
    if (::mknod("/dev/null", S_IFCHR | 0666, ::makedev(1, 3)) != 0) ::_exit(93);
    RunResult o = RunProgram(root.dir(), launch, kNoBlockSeconds);
    std::ofstream(result) << o.status << " " << (o.timedOut ? 1 : 0) << "\n"
                          << KindOf("/dev/null");
    std::ofstream(out) << o.out;
    std::ofstream(err) << o.err;
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return false;
  std::istringstream in(Slurp(result));
  int timedOut = 0;
  in >> outcome->status >> timedOut;
  in.ignore(1);
  std::getline(in, *kind);
  outcome->timedOut = timedOut != 0;
  outcome->out = Slurp(out);
  outcome->err = Slurp(err);
  return true;
}

// 'MakeSocket()' - Leave a bound socket's name at path.
bool MakeSocket(const std::string &path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Names in a directory that start with a prefix.
std::vector<std::string> NamesStarting(const ScratchRoot &root, const std::string &dir,
                                       const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &name : root.List(dir))
    if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
  return found;
}

TEST(SpecialFiles, RefusedAtOnceAndLeftAsTheyWere) {
  ScratchRoot scratch;
  const ModelFiles plain = SampleModel();
  const ModelFiles selecting = SampleModelSelectingCustom();
  const bool root_user = ::geteuid() == 0;
  Tally tally;
  std::vector<std::string> skipped;

  // A settings path that is no regular file.
  struct RcCase {
    std::string title;
    std::string path;  // as given to -rcfile; empty: the model's own file
    std::string make;  // "fifo", "dir", "socket", "device", "devnull"
  } rcCases[] = {
      {"-rcfile /dev/null", "/dev/null", "devnull"},
      {"-rcfile <character device>", "rc-device", "device"},
      {"-rcfile <FIFO>", "rc-fifo", "fifo"},
      {"-rcfile <directory>", "rc-dir", "dir"},
      {"-rcfile <socket>", "rc-socket", "socket"},
      {"the model's own settings file is a FIFO", "", "fifo"},
  };
  // /dev/null is tried in a mount namespace with a /dev of its own, which
  // hides a scratch directory under /dev (such as /dev/shm): that case gets
  // a scratch directory under /tmp.
  const char *tmpdir = std::getenv("TMPDIR");
  const std::string savedTmpdir = tmpdir != nullptr ? tmpdir : "";
  ::setenv("TMPDIR", "/tmp", 1);
  ScratchRoot outsideDev;
  if (savedTmpdir.empty())
    ::unsetenv("TMPDIR");
  else
    ::setenv("TMPDIR", savedTmpdir.c_str(), 1);

  for (const RcCase &c : rcCases) {
    const ScratchRoot &root = c.make == "devnull" ? outsideDev : scratch;
    LayModel(root, plain);
    std::string rel = c.path.empty() ? sample::kRc : c.path;
    std::string full = rel[0] == '/' ? rel : root.Path(rel);
    if (rel != "/dev/null") ::unlink(full.c_str());
    bool made = true;
    if (c.make == "fifo") made = ::mkfifo(full.c_str(), 0666) == 0;
    if (c.make == "dir") made = ::mkdir(full.c_str(), 0755) == 0;
    if (c.make == "socket") made = MakeSocket(full);
    if (c.make == "device")
      made = root_user && ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    if (!made) {
      skipped.push_back(c.title + " (cannot make it: " + std::strerror(errno) + ")");
      continue;
    }
    std::vector<std::string> args = {"-copy", "3"};
    if (!c.path.empty()) args.insert(args.end(), {"-rcfile", c.path});
    Launch launch = SettingsRun(args);
    RunResult o;
    std::string kindAfter;
    if (c.make == "devnull") {
      if (!root_user || !RunWithOwnDevNull(root, launch, &o, &kindAfter)) {
        skipped.push_back(c.title + " (no private mount namespace)");
        continue;
      }
    } else {
      o = RunProgram(root.dir(), launch, kNoBlockSeconds);
      kindAfter = KindOf(full);
    }
    ++tally.runs;
    std::string why;
    if (o.timedOut || o.status != 1 || !o.out.empty() ||
        o.err != "Error: " + rel + " :cannot open file !!\n")
      why += RunText(o) + "; ";
    std::string expectedKind = c.make == "devnull" || c.make == "device" ? "character device"
                               : c.make == "fifo"                        ? "FIFO"
                               : c.make == "dir"                         ? "directory"
                                                                         : "socket";
    if (kindAfter != expectedKind) why += rel + " is now a " + kindAfter + "; ";
    if (!c.path.empty() && c.make != "devnull") {
      for (const std::string &name : NamesStarting(root, "", c.path + "."))
        why += "left " + name + "; ";
      if (ReadModel(root) != plain) why += "a model file changed; ";
    }
    for (const std::string &name : Leftovers(root))
      if (!(c.path.empty() && name == "voxj252mkrc")) why += "left " + name + " in inf/; ";
    if (why.empty())
      ++tally.failures;
    else
      tally.Violation(c.title + ": " + why);
  }

  // One of the label tool's files is no regular file.
  struct LabelCase {
    std::string title;
    Operation op;
    std::string file;
    std::string make;
  } labelCases[] = {
      {"add, paper information file is a FIFO", AddLabel("add", "Price tag", 29, 70),
       sample::kPaper, "fifo"},
      {"add, imaging-area file is a character device", AddLabel("add", "Price tag", 29, 70),
       sample::kArea, "device"},
      {"removal, settings file is a FIFO", RemoveLabel("removal", kSampleCustomName),
       sample::kRc, "fifo"},
      {"removal, function file is a directory", RemoveLabel("removal", kSampleCustomName),
       sample::kFunc, "dir"},
  };
  for (const LabelCase &c : labelCases) {
    const ScratchRoot &root = scratch;
    LayModel(root, selecting);
    const std::string full = root.Path(c.file);
    ::unlink(full.c_str());
    bool made = c.make == "fifo" ? ::mkfifo(full.c_str(), 0666) == 0
                : c.make == "dir"
                    ? ::mkdir(full.c_str(), 0755) == 0
                    : root_user && ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    if (!made) {
      skipped.push_back(c.title + " (cannot make it)");
      continue;
    }
    // The special file shows as its kind: reading a FIFO would block.
    auto snapshot = [&] {
      ModelFiles files;
      for (const std::string &rel : kDataFiles) {
        std::string text = rel == c.file ? KindOf(full) : Slurp(root.Path(rel));
        if (rel == sample::kFunc) files.func = text;
        if (rel == sample::kRc) files.rc = text;
        if (rel == sample::kPaper) files.paper = text;
        if (rel == sample::kArea) files.area = text;
      }
      return files;
    };
    const ModelFiles before = snapshot();
    RunResult o = RunProgram(root.dir(), c.op.launch, kNoBlockSeconds);
    ++tally.runs;
    std::string why;
    bool removal = c.op.kind == OpKind::kRemove;
    bool oneLine = !o.out.empty() && o.out.find('\n') == o.out.size() - 1;
    if (o.timedOut || o.status != 255 || !o.err.empty() || (removal && !oneLine) ||
        (!removal && !o.out.empty() && !oneLine))
      why += RunText(o) + "; ";
    if (snapshot() != before)
      why += "a model file changed, or the special file is no longer what it was; ";
    for (const std::string &name : Leftovers(root))
      if (sample::kInf + "/" + name != c.file) why += "left " + name + "; ";
    if (why.empty())
      ++tally.failures;
    else
      tally.Violation(c.title + ": " + why);
  }

  std::string extra;
  for (const std::string &s : skipped) extra += "; SKIPPED " + s;
  tally.Print("special files", "refused without blocking", extra);
  if (!skipped.empty())
    std::printf("SKIPPED %zu special-file cases (see above)\n", skipped.size());
  EXPECT_GT(tally.runs, 0);
  EXPECT_EQ(tally.violations, 0);
}

// ---------------------------------------------------------------------------
// Planted links

constexpr char kVictimText[] = "not a model file\n";

TEST(PlantedLinks, NeverFollowed) {
  ScratchRoot root;
  const ModelFiles plain = SampleModel();
  const ModelFiles selecting = SampleModelSelectingCustom();
  const std::string victim = root.Path("victim");
  Tally tally;

  // 'Plant()' - Lay the model out with inf/ open to everybody and links to
  // the victim at the given names in inf/.
  auto plant = [&](const ModelFiles &files, const std::vector<std::string> &names) {
    LayModel(root, files, 0777);
    root.Write("victim", kVictimText, 0600);
    for (const std::string &name : names)
      EXPECT_EQ(::symlink(victim.c_str(), root.Path(sample::kInf + "/" + name).c_str()), 0)
          << name;
  };
  auto victimWhy = [&] {
    std::string why;
    if (KindOf(victim) != "regular file")
      why += "the link's target is now a " + KindOf(victim) + "; ";
    if (Slurp(victim) != kVictimText) why += "the link's target was written; ";
    if (root.Mode("victim") != 0600) why += "the link's target changed its mode; ";
    return why;
  };
  auto judge = [&](const std::string &title, const Operation &op, const ModelFiles &before,
                   const std::string &newRc, const std::vector<std::string> &mayRemain) {
    RunResult o = RunProgram(root.dir(), op.launch, 20);
    ++tally.runs;
    Observed after = Observe(root);
    std::vector<std::string> left;
    for (const std::string &name : after.leftovers) {
      bool allowed = false;
      for (const std::string &m : mayRemain) allowed = allowed || m == name;
      if (!allowed) left.push_back(name);
    }
    after.leftovers = left;
    Verdict v = JudgeFinished(op, before, after, o, 0, newRc);
    std::string why = victimWhy();
    if (v.kind != Verdict::kSuccess)
      why += v.kind == Verdict::kFailure ? "refused: " + RunText(o) : v.why;
    if (why.empty())
      ++tally.successes;
    else
      tally.Violation(title + ": " + why);
  };

  const std::vector<std::string> bases = {"voxj252mkfunc", "voxj252mkrc", "paperinfxj252mk",
                                          "ImagingArea"};
  for (const std::string &base : bases) {
    plant(selecting, {base + ".$$$"});
    judge("removal, link at " + base + ".$$$", RemoveLabel("removal", kSampleCustomName),
          selecting, selecting.rc, {});
    plant(selecting, {base + ".$$$"});
    bool addTouches = base != "voxj252mkrc";
    judge("add, link at " + base + ".$$$", AddLabel("add", "Price tag", 29, 70), selecting,
          selecting.rc,
          addTouches ? std::vector<std::string>{} : std::vector<std::string>{base + ".$$$"});
  }

  // The settings tool's backup name and temporary file. The temporary
  // file's name is learnt from a run that logs what it opens for writing.
  const std::string newRc = SetRcValue(plain.rc, "Copies", "3");
  const Operation save = SettingsChange("settings change", {"-copy", "3"});
  // A name that changes from run to run cannot be planted at.
  auto learn = [&] {
    LayModel(root, plain, 0777);
    RunProgram(root.dir(), WithInjector(save.launch, {}, root.Path("report")), 20);
    std::vector<std::string> names;
    for (const std::string &path : ReadReport(root.Path("report")).paths) {
      std::string name = path.substr(path.find_last_of('/') + 1);
      if (path.compare(0, sample::kInf.size() + 1, sample::kInf + "/") == 0 &&
          name != "voxj252mkrc" && name != "voxj252mkrc.old")
        names.push_back(name);
    }
    return names;
  };
  std::vector<std::string> temporaries = learn();
  const bool fixedNames = temporaries == learn();
  if (!fixedNames) temporaries.clear();
  plant(plain, {"voxj252mkrc.old"});
  judge("settings change, link at voxj252mkrc.old", save, plain, newRc, {});
  for (const std::string &name : temporaries) {
    plant(plain, {name});
    judge("settings change, link at its temporary file " + name, save, plain, newRc, {});
  }

  tally.Print("planted links", "inf/ mode 0777, links to a file outside the model",
              " (files the settings tool makes in inf/: " +
                  (!fixedNames ? std::string("a new name each run, nothing to plant at")
                   : temporaries.empty() ? std::string("none seen")
                                         : [&] {
                                             std::string names;
                                             for (const std::string &n : temporaries)
                                               names += (names.empty() ? "" : ", ") + n;
                                             return names;
                                           }()) +
                  ")");
  EXPECT_GT(tally.runs, 0);
  EXPECT_EQ(tally.violations, 0);
}

}  // namespace
