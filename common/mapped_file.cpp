// mapped_file.cpp - Guarded read-only mappings of regular files.

#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

// The one guarded mapping, read by the signal handler.
const char *g_mapBase = nullptr;
std::size_t g_mapSize = 0;
volatile std::sig_atomic_t g_mapLost = 0;
char g_mapPath[4096];
struct sigaction g_previousBusAction;
// The mapped file stays open, so that a change made in place is seen: its
// size and modification time when it was mapped.
int g_mapFd = -1;
struct stat g_mapStat;

// The page size, learnt when a mapping is made (the signal handler only
// reads it).
std::uintptr_t g_pageSize = 4096;

// 'OnBusError()' - A touch of a page that the file no longer has: from that
// page to the end, the mapping becomes zero pages, and the loss is recorded.
// Any other bus error is handed back to the action that was there before.
void OnBusError(int, siginfo_t *pInfo, void *) {
  auto address = reinterpret_cast<std::uintptr_t>(pInfo->si_addr);
  auto base = reinterpret_cast<std::uintptr_t>(g_mapBase);
  // Only a fault of this process's own touch (si_code above 0) is one of
  // the mapping's; a SIGBUS sent by another process gets the action that
  // was there before.
  if (pInfo->si_code > 0 && g_mapBase != nullptr && address >= base &&
      address < base + g_mapSize) {
    std::uintptr_t page = address & ~(g_pageSize - 1);
    std::uintptr_t end = base + g_mapSize;
    void *zero = ::mmap(reinterpret_cast<void *>(page), end - page, PROT_READ,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zero != MAP_FAILED) {
      g_mapLost = 1;
      return;  // the touch is made again, and reads zero bytes
    }
  }
  ::sigaction(SIGBUS, &g_previousBusAction, nullptr);
  // A fault recurs under that action when the touch is made again; a signal
  // that was sent is sent again (it is delivered once this handler returns).
  if (pInfo->si_code <= 0) ::raise(SIGBUS);
}

}  // namespace

// 'VoMapGuarded()' - Map a regular file read-only under the SIGBUS guard.
const char *VoMapGuarded(int fd, std::size_t nSize, const char *pszPath) {
  if (g_mapBase != nullptr || nSize == 0) return nullptr;
  // The size to map is the size the file has now: anything else would miss
  // a change made before the file was mapped.
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<std::size_t>(st.st_size) != nSize)
    return nullptr;
  g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  int keptFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (keptFd < 0) return nullptr;
  void *map = ::mmap(nullptr, nSize, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) {
    ::close(keptFd);
    return nullptr;
  }

  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &g_previousBusAction) != 0) {
    ::munmap(map, nSize);
    ::close(keptFd);
    return nullptr;
  }
  g_mapFd = keptFd;
  g_mapStat = st;
  g_mapBase = static_cast<const char *>(map);
  g_mapSize = nSize;
  g_mapLost = 0;
  std::snprintf(g_mapPath, sizeof g_mapPath, "%s", pszPath != nullptr ? pszPath : "");
  return g_mapBase;
}

// 'VoUnmapGuarded()' - Release the guarded mapping and restore SIGBUS.
void VoUnmapGuarded(const char *pMap, std::size_t nSize) {
  if (pMap == nullptr || pMap != g_mapBase) return;
  ::sigaction(SIGBUS, &g_previousBusAction, nullptr);
  ::munmap(const_cast<char *>(pMap), nSize);
  ::close(g_mapFd);
  g_mapFd = -1;
  g_mapBase = nullptr;
  g_mapSize = 0;
}

// 'VoGuardedMapLost()' - Whether the mapped file lost pages or changed in
// place: its size, its modification time or its change time differs from
// when it was mapped (a modification time set back still moves the change
// time).
const char *VoGuardedMapLost() {
  if (g_mapLost == 0 && g_mapFd >= 0) {
    struct stat now;
    if (::fstat(g_mapFd, &now) != 0 || now.st_size != g_mapStat.st_size ||
        now.st_mtim.tv_sec != g_mapStat.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != g_mapStat.st_mtim.tv_nsec ||
        now.st_ctim.tv_sec != g_mapStat.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != g_mapStat.st_ctim.tv_nsec)
      g_mapLost = 1;
  }
  return g_mapLost != 0 ? g_mapPath : nullptr;
}

// 'VoReleaseMappedPages()' - Drop the whole pages of a byte range.
void VoReleaseMappedPages(const char *pMap, std::size_t nFrom, std::size_t nTo) {
  if (pMap == nullptr || nTo <= nFrom) return;
  const std::uintptr_t mask = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1;
  std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(pMap) + nFrom + mask) & ~mask;
  std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(pMap) + nTo) & ~mask;
  if (end > begin) ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
}
