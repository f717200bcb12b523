// scratch_dir.h - A temporary directory for a unit test, removed with all it
// holds when the test ends, and the one removal of a scratch tree that every
// test uses.

#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// 'RemoveTree()' - Remove a file, or a directory with all it holds. A
// symbolic link is removed, never followed; a directory that a test made
// read-only or unreadable is opened up first (only directories are
// touched so: a link's target, a device say, never is).
inline void RemoveTree(const std::string &path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  ::chmod(path.c_str(), 0755);
  std::vector<std::string> names;
  if (DIR *d = ::opendir(path.c_str())) {
    while (struct dirent *e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  for (const std::string &name : names) RemoveTree(path + "/" + name);
  ::rmdir(path.c_str());
}

class ScratchDir {
 public:
  ScratchDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vo-unit-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~ScratchDir() { RemoveTree(dir_); }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::string &dir() const { return dir_; }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  void Put(const std::string &name, const std::string &content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  std::string Get(const std::string &name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string dir_;
};
