// e2e_harness.cpp - Scratch install roots and the tests' one launcher of
// programs.

#include "e2e_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "scratch_dir.h"

// POSIX leaves it to the program to declare this variable; StartProgram() copies the child's
// environment from it.
extern char **environ;

namespace {

// Creates each parent in turn and the full path last: "/a/b" makes "/a", then "/a/b". Results are
// ignored because most parents already exist; a folder that could not be made shows when a file in
// it is opened.
void MakeDirs(const std::string &path) {
  for (std::size_t pos = 1; pos != std::string::npos;) {
    pos = path.find('/', pos + 1);
    ::mkdir(path.substr(0, pos).c_str(), 0755);
  }
}

// End of file and a read error both end the loop, so after an error the caller gets what was read
// until then.
std::string ReadFd(int fd) {
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

}  // namespace

ScratchRoot::ScratchRoot() { Make(); }

ScratchRoot::~ScratchRoot() { RemoveTree(dir_); }

// The new directory gets a new name, so absolute paths taken from Path() before this call no
// longer lead into the root.
void ScratchRoot::Renew() {
  RemoveTree(dir_);
  Make();
}

void ScratchRoot::Make() {
  const char *tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string pattern = base + "/vo-e2e-XXXXXX";
  // mkdtemp() writes the chosen name over the X characters, so it needs a writable buffer with its
  // own NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Symbolic links in the base are resolved, so that dir_ is the physical path. If that fails the
  // unresolved name is kept, and free() accepts the null.
  char *real = ::realpath(buf.data(), nullptr);
  dir_ = real != nullptr ? real : buf.data();
  std::free(real);
}

std::string ScratchRoot::InfPath(const std::string &code, const std::string &file) {
  return "vo-root/" + code + "/inf/" + file;
}

std::string ScratchRoot::LpdPath(const std::string &code, const std::string &file) {
  return "vo-root/" + code + "/lpd/" + file;
}

void ScratchRoot::MakeModel(const std::string &code) const {
  MakeDirs(Path("vo-root/" + code + "/inf"));
  MakeDirs(Path("vo-root/" + code + "/lpd"));
}

void ScratchRoot::Write(const std::string &rel, const std::string &content,
                        unsigned mode) const {
  std::string path = Path(rel);
  MakeDirs(path.substr(0, path.find_last_of('/')));
  {
    // The inner block closes the file before its mode is set. The mode is set by a separate chmod
    // because the umask cuts the mode at creation: 0666 under umask 022 would give 0644.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) ADD_FAILURE() << "cannot write " << path;
  }
  ::chmod(path.c_str(), mode);
}

bool ScratchRoot::MakeCharDevice(const std::string &rel, unsigned major,
                                 unsigned minor) const {
  return ::mknod(Path(rel).c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

std::string ScratchRoot::Read(const std::string &rel) const {
  std::ifstream in(Path(rel), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << rel;
    return {};
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool ScratchRoot::Exists(const std::string &rel) const {
  // lstat() does not follow links, so a symbolic link whose target is gone still exists here,
  // while Mode() follows it and returns -1.
  struct stat st {};
  return ::lstat(Path(rel).c_str(), &st) == 0;
}

int ScratchRoot::Mode(const std::string &rel) const {
  struct stat st {};
  if (::stat(Path(rel).c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

std::vector<std::string> ScratchRoot::List(const std::string &rel) const {
  std::vector<std::string> names;
  DIR *d = ::opendir(Path(rel).c_str());
  // A directory that cannot be opened gives the same empty list as an empty one.
  if (d == nullptr) return names;
  while (struct dirent *e = ::readdir(d)) {
    std::string name = e->d_name;
    // The model's lock file, an empty file that changing runs create and
    // keep, holds no data: listings leave it out (the lock's tests name it).
    if (name != "." && name != ".." && name != kLockFileName) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

ScratchRoot::Snap ScratchRoot::Snapshot(const std::string &rel) const {
  Snap files;
  for (const std::string &name : List(rel)) {
    std::string entry = rel.empty() ? name : rel + "/" + name;
    struct stat st {};
    char target[4096];
    // A value of -1 means "no link read", which sends the entry on to the directory and file
    // cases. Links must be tested first because stat() would show their target instead. The
    // markers -2 and -3 cannot be mistaken for permission bits, and a subdirectory's contents are
    // not compared.
    ssize_t n = -1;
    if (::lstat(Path(entry).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      n = ::readlink(Path(entry).c_str(), target, sizeof target);
    if (n >= 0)
      files[name] = {-3, "-> " + std::string(target, static_cast<std::size_t>(n))};
    else if (::stat(Path(entry).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      files[name] = {-2, "(directory)"};
    else
      files[name] = {Mode(entry), Read(entry)};
  }
  return files;
}

RunResult ScratchRoot::Run(const std::string &binary,
                           const std::vector<std::string> &argv) const {
  return Wait(Start(binary, argv));
}

Started ScratchRoot::Start(const std::string &binary, const std::vector<std::string> &argv,
                           int stdoutFd) const {
  // The empty third field leaves the environment as it is, and uid, gid and gateFd keep -1: same
  // user, no gate.
  return StartProgram(dir_, {binary, argv, {}}, stdoutFd);
}

RunResult ScratchRoot::Wait(const Started &run) const { return WaitProgram(run); }

Started StartProgram(const std::string &dir, const Launch &launch, int stdoutFd) {
  // Runs may go on at once: each has its own capture files.
  static std::atomic<long> s_runs{0};
  // The atomic increment gives each run its own number, even from several threads, so the first
  // run uses .stdout0 and .stderr0.
  const std::string tag = std::to_string(s_runs++);
  Started run;
  run.outPath = dir + "/.stdout" + tag;
  run.errPath = dir + "/.stderr" + tag;

  // Everything the child needs is made before the fork: other threads may
  // hold the allocator's lock at that moment. The environment is the
  // test's own, less the entries that the launch replaces, then the
  // launch's.
  std::vector<std::string> envText;
  for (char **e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string &extra : launch.env)
      if (extra.substr(0, extra.find('=')) == key) replaced = true;
    if (!replaced) envText.push_back(entry);
  }
  envText.insert(envText.end(), launch.env.begin(), launch.env.end());
  std::vector<char *> envp, argv;
  // These pointers lead into the strings of envText and args, so neither vector may change between
  // here and the execve().
  for (std::string &e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = launch.argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  run.pid = ::fork();
  // The child leaves only through execve() or _exit(), so the test's exit handlers and buffered
  // output do not run twice. Status 126 means the setup failed, 127 that the program could not be
  // executed.
  if (run.pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int in = ::open("/dev/null", O_RDONLY);
    int out = stdoutFd >= 0 ? stdoutFd
                            : ::open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    char go;
    // The gate comes after the redirection, so little is left to do once it opens. If it closes
    // without a byte, read() returns 0 and the run ends with 126.
    if (launch.gateFd >= 0 && ::read(launch.gateFd, &go, 1) != 1) ::_exit(126);
    if (launch.gid >= 0) {
      // Groups go first: after setuid() to an ordinary user the process may no longer change them.
      // setgroups() also drops the supplementary groups inherited from root.
      const gid_t group = static_cast<gid_t>(launch.gid);
      if (::setgroups(1, &group) != 0 || ::setgid(group) != 0) ::_exit(126);
    }
    if (launch.uid >= 0 && ::setuid(static_cast<uid_t>(launch.uid)) != 0) ::_exit(126);
    ::execve(launch.binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // The pid stays negative, and WaitProgram() then returns a result with status -1 instead of
  // waiting.
  if (run.pid < 0) ADD_FAILURE() << "cannot run " << launch.binary;
  return run;
}

RunResult WaitProgram(const Started &run, double timeLimitSeconds) {
  RunResult result;
  if (run.pid < 0) {
    ADD_FAILURE() << "cannot wait for run " << run.pid;
    return result;
  }
  int status = 0;
  if (timeLimitSeconds <= 0) {
    if (::waitpid(run.pid, &status, 0) != run.pid) {
      ADD_FAILURE() << "cannot wait for run " << run.pid;
      return result;
    }
  } else {
    // Polled, with pauses that grow to 2 ms, so that short runs end their
    // wait soon after they end.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(static_cast<long>(timeLimitSeconds * 1e6));
    auto pause = std::chrono::microseconds(20);
    for (;;) {
      pid_t done = ::waitpid(run.pid, &status, WNOHANG);
      if (done == run.pid) break;
      // A return of 0 (still running) or an interrupted call goes on to the next poll.
      if (done < 0 && errno != EINTR) {
        ADD_FAILURE() << "cannot wait for run " << run.pid;
        return result;
      }
      // The flag makes the kill happen once. The loop then goes on until waitpid() has collected
      // the process; a run ended by the kill gets status 128 + 9 = 137.
      if (std::chrono::steady_clock::now() > deadline && !result.timedOut) {
        result.timedOut = true;
        ::kill(run.pid, SIGKILL);
      }
      std::this_thread::sleep_for(pause);
      // The pause doubles from 20 microseconds through 1280 to 2560, where it stops growing.
      if (pause < std::chrono::milliseconds(2)) pause *= 2;
    }
  }
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  for (const auto &[path, text] :
       {std::pair{&run.outPath, &result.out}, std::pair{&run.errPath, &result.err}}) {
    // With a caller's stdoutFd no output file was created, so the open fails and out stays empty.
    int fd = ::open(path->c_str(), O_RDONLY);
    if (fd >= 0) {
      *text = ReadFd(fd);
      ::close(fd);
    }
    ::unlink(path->c_str());
  }
  return result;
}

RunResult RunProgram(const std::string &dir, const Launch &launch, double timeLimitSeconds) {
  return WaitProgram(StartProgram(dir, launch), timeLimitSeconds);
}

bool OthersCanReach(const std::string &path) {
  // The path itself is tested first, then each parent; "/" is not tested. "/tmp/x" checks "/tmp/x"
  // and "/tmp". The path must be absolute, since a name without a slash would never get shorter.
  for (std::string dir = path; dir.size() > 1; dir = dir.substr(0, dir.find_last_of('/'))) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// These values are fixed when the tests are compiled, not looked up at run time.
const char *PrintconfBinary() { return VO_TEST_PRINTCONF; }
const char *PapertoolBinary() { return VO_TEST_PAPERTOOL; }
const char *PrintconfShortWaitBinary() { return VO_TEST_PRINTCONF_SHORT_WAIT; }
const char *PapertoolShortWaitBinary() { return VO_TEST_PAPERTOOL_SHORT_WAIT; }
int ShortLockWaitSeconds() { return VO_TEST_LOCK_WAIT_SECONDS; }
