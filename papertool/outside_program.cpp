// outside_program.cpp - Starting the model's vopapertoolcups program.
//
// The program is started directly with its argument vector, so no character
// of a printer or label name means anything beyond the argument itself.

#include "outside_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

extern char **environ;

int RunOutsideProgram(const char *pszPath, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(pszPath));
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);

  // A caller may have left SIGCHLD ignored, which survives exec: the kernel
  // would then reap the child itself and the wait below would never see its
  // status. The default disposition is restored first.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGCHLD, &dfl, nullptr);

  pid_t pid = -1;
  if (::posix_spawn(&pid, pszPath, nullptr, nullptr, argv.data(), environ) != 0) return -1;

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return -1;
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : -1;
}

int CheckOutsideProgramOwner(const char *pszPath, const char *pszTop, std::string *pWhy) {
  std::string path = pszPath;
  const std::size_t topLength = std::strlen(pszTop);
  for (;;) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;  // a missing program fails to start
    if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      *pWhy = path + ": can be changed by others than root, so root does not start " + pszPath;
      return -1;
    }
    std::size_t slash = path.find_last_of('/');
    if (path.size() <= topLength || slash == std::string::npos || slash < topLength) return 0;
    path.resize(slash);
  }
}
