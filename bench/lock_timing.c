/* lock_timing.c - Preloaded into the tools by the lock-wait benchmark: the
 * time each run waited for its write lock and held it.
 *
 * The first write-lock request of a run (fcntl with F_OFD_SETLK or
 * F_OFD_SETLKW) starts its wait; the request that succeeds ends it and starts
 * the hold; the close of that descriptor (or the end of the process) ends the
 * hold. One line "<wait microseconds> <hold microseconds>" is appended to the
 * file named by VO_LOCK_TIMING_LOG as the process ends. Benchmark use only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long s_asked = -1, s_got = -1, s_released = -1;
static int s_fd = -1;

static long long NowMicroseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static int Forward(const char *name, int fd, int cmd, void *arg) {
  int (*real)(int, int, ...) = (int (*)(int, int, ...))dlsym(RTLD_NEXT, name);
  return real(fd, cmd, arg);
}

static int Watch(const char *name, int fd, int cmd, void *arg) {
  int isLock = (cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW) && arg != NULL &&
               ((struct flock *)arg)->l_type == F_WRLCK;
  if (isLock && s_asked < 0) s_asked = NowMicroseconds();
  int result = Forward(name, fd, cmd, arg);
  if (isLock && result == 0 && s_got < 0) {
    s_got = NowMicroseconds();
    s_fd = fd;
  }
  return result;
}

/* Both names the C library exports, defined under their symbol names
 * whatever the headers redirect fcntl to. */
int HookFcntl(int fd, int cmd, ...) __asm__("fcntl");
int HookFcntl64(int fd, int cmd, ...) __asm__("fcntl64");

int HookFcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void *arg = va_arg(args, void *);
  va_end(args);
  return Watch("fcntl", fd, cmd, arg);
}

int HookFcntl64(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void *arg = va_arg(args, void *);
  va_end(args);
  return Watch("fcntl64", fd, cmd, arg);
}

int close(int fd) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (fd == s_fd && s_released < 0) s_released = NowMicroseconds();
  return real(fd);
}

__attribute__((destructor)) static void Report(void) {
  const char *path = getenv("VO_LOCK_TIMING_LOG");
  if (path == NULL || s_asked < 0) return;
  long long end = s_released >= 0 ? s_released : NowMicroseconds();
  char line[64];
  int n = s_got < 0 ? snprintf(line, sizeof line, "-1 -1\n")
                    : snprintf(line, sizeof line, "%lld %lld\n", s_got - s_asked, end - s_got);
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)n) != n) { /* a lost line shows as a missing run */ }
  close(fd);
}
