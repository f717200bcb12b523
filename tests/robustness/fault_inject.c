/* fault_inject.c - A preloaded library that makes one chosen file-system
 * call of a program fail, or kills the program just before that call.
 *
 * The proofs run a tool with LD_PRELOAD naming this library. It counts the
 * calls of nine kinds (open for writing, read, write, fsync, close, rename,
 * link, unlink, fchmod) and acts on the Nth call of one kind:
 *
 *   VO_FAULT_TARGET  absolute path of the program to act in; every other
 *                    program that inherits the library (a shell) is left
 *                    alone, and the programs the target starts (the outside
 *                    program started by the label tool) start without it
 *   VO_FAULT_CALL    kind of call to act on ("open", "read", ..., "fchmod");
 *                    unset: count only
 *   VO_FAULT_NTH     which call of that kind, from 1
 *   VO_FAULT_ERRNO   the error the call fails with (EIO, ENOSPC, ...)
 *   VO_FAULT_ACTION  "fail" (default) or "kill": SIGKILL instead of the call
 *   VO_FAULT_REPORT  file that receives, at exit, the count of each kind,
 *                    whether the fault was injected, and the paths opened
 *                    for writing
 *
 * "Open for writing" is any open with O_WRONLY, O_RDWR, O_CREAT or O_TRUNC.
 *
 * Buffered streams hide their reads and writes inside the C library, where
 * no preloaded symbol sees them. So that every step of a program is seen,
 * streams opened by fopen() or fdopen() are rebuilt here over read(2),
 * write(2) and close(2) (a stream with callbacks), and mkstemp() and its
 * kin open through open(2).
 *
 * Written in C: the library must load into any program without a C++
 * runtime, and its definitions must match the C library's declarations
 * exactly.
 *
 * It defines each call under every name the C library exports it by (open
 * and open64, pread and pread64, fopen and fopen64), since a program built
 * with 64-bit file offsets calls the second and one built without them the
 * first. Built with _FILE_OFFSET_BITS=64, the headers would give the plain
 * names the 64-bit symbols and each of those would be defined twice, so this
 * file is built with the C library's own names: none of the calls here
 * carries a time, and each definition is of exactly the symbol it names. */

#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum CallKind {
  kOpen,
  kRead,
  kWrite,
  kFsync,
  kClose,
  kRename,
  kLink,
  kUnlink,
  kFchmod,
  kKinds
};
static const char *const kKindNames[kKinds] = {"open",   "read", "write",  "fsync", "close",
                                               "rename", "link", "unlink", "fchmod"};

enum {
  kMaxLoggedPaths = 64, /* paths opened for writing kept for the report */
  kPathLength = 512,
  kMaxStreams = 64, /* rebuilt streams open at one time */
};

static bool g_active;       /* this is the program under test */
static int g_failKind = -1; /* kind to act on, or -1 */
static long g_failNth;      /* which call of that kind */
static int g_failErrno = EIO;
static bool g_kill;    /* kill instead of failing */
static int g_injected; /* times the fault was injected */
static long g_counts[kKinds];
static char g_report[kPathLength];
static char g_logged[kMaxLoggedPaths][kPathLength];
static int g_loggedCount;
static char g_faultPath[kPathLength]; /* file whose read was failed */

/* The next definition of each symbol after this library, looked up once. */
static void *Load(void **slot, const char *name) {
  if (*slot == NULL) *slot = dlsym(RTLD_NEXT, name);
  return *slot;
}
#define REAL(name) ((__typeof__(s_real_##name))Load((void **)&s_real_##name, #name))
#define DECLARE_REAL(name) static __typeof__(&name) s_real_##name

DECLARE_REAL(open);
DECLARE_REAL(open64);
DECLARE_REAL(openat);
DECLARE_REAL(openat64);
DECLARE_REAL(creat);
DECLARE_REAL(read);
DECLARE_REAL(pread);
DECLARE_REAL(pread64);
DECLARE_REAL(readv);
DECLARE_REAL(write);
DECLARE_REAL(pwrite);
DECLARE_REAL(pwrite64);
DECLARE_REAL(writev);
DECLARE_REAL(fsync);
DECLARE_REAL(fdatasync);
DECLARE_REAL(close);
DECLARE_REAL(rename);
DECLARE_REAL(renameat);
DECLARE_REAL(renameat2);
DECLARE_REAL(link);
DECLARE_REAL(linkat);
DECLARE_REAL(unlink);
DECLARE_REAL(unlinkat);
DECLARE_REAL(rmdir);
DECLARE_REAL(fchmod);
DECLARE_REAL(fchmodat);
DECLARE_REAL(chmod);
DECLARE_REAL(fileno);

/* 'Hit()' - Count a call of a kind; true when this call is the one to act
 * on (errno is then set to the chosen error). */
static bool Hit(enum CallKind kind) {
  if (!g_active) return false;
  long n = ++g_counts[kind];
  if ((int)kind != g_failKind || n != g_failNth) return false;
  ++g_injected;
  if (g_kill) kill(getpid(), SIGKILL);
  errno = g_failErrno;
  return true;
}

static void LogPath(const char *path) {
  if (!g_active || path == NULL || g_loggedCount >= kMaxLoggedPaths) return;
  snprintf(g_logged[g_loggedCount++], kPathLength, "%s", path);
}

/* 'CheckOpen()' - The rule shared by every open variant: opens for writing
 * are counted (and logged); true when this one is to fail. */
static bool CheckOpen(const char *path, int flags) {
  if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) == 0) return false;
  LogPath(path);
  return Hit(kOpen);
}

/* 'WriteAll()' - Write a text through the real write(2), uncounted. */
static void WriteAll(int fd, const char *text) {
  size_t length = strlen(text);
  while (length > 0) {
    ssize_t n = REAL(write)(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= (size_t)n;
  }
}

__attribute__((constructor)) static void Start(void) {
  const char *target = getenv("VO_FAULT_TARGET");
  if (target == NULL) return;
  char self[kPathLength];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  char wanted[PATH_MAX];
  if (realpath(target, wanted) == NULL || strcmp(self, wanted) != 0) return;
  /* The programs this one starts are left alone: they start without the
   * library (which a shell of the build machine could not even load when
   * the tools run under an emulator). */
  unsetenv("LD_PRELOAD");

  const char *call = getenv("VO_FAULT_CALL");
  for (int k = 0; call != NULL && k < kKinds; ++k)
    if (strcmp(call, kKindNames[k]) == 0) g_failKind = k;
  const char *nth = getenv("VO_FAULT_NTH");
  g_failNth = nth != NULL ? strtol(nth, NULL, 10) : 0;
  const char *err = getenv("VO_FAULT_ERRNO");
  if (err != NULL) g_failErrno = (int)strtol(err, NULL, 10);
  const char *action = getenv("VO_FAULT_ACTION");
  g_kill = action != NULL && strcmp(action, "kill") == 0;
  const char *report = getenv("VO_FAULT_REPORT");
  if (report != NULL) snprintf(g_report, sizeof g_report, "%s", report);
  g_active = true;
}

__attribute__((destructor)) static void Finish(void) {
  if (!g_active) return;
  g_active = false; /* the report's own calls are not counted */
  if (g_report[0] == '\0') return;
  int fd = REAL(open)(g_report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[64];
  for (int k = 0; k < kKinds; ++k) {
    snprintf(line, sizeof line, "%s %ld\n", kKindNames[k], g_counts[k]);
    WriteAll(fd, line);
  }
  snprintf(line, sizeof line, "injected %d\n", g_injected);
  WriteAll(fd, line);
  if (g_faultPath[0] != '\0') {
    WriteAll(fd, "readfault ");
    WriteAll(fd, g_faultPath);
    WriteAll(fd, "\n");
  }
  for (int i = 0; i < g_loggedCount; ++i) {
    WriteAll(fd, "path ");
    WriteAll(fd, g_logged[i]);
    WriteAll(fd, "\n");
  }
  REAL(close)(fd);
}

/* Streams rebuilt over the system calls: each slot remembers its stream and
 * descriptor, which fileno() answers for it. */
struct StreamSlot {
  FILE *stream;
  int fd;
};
static struct StreamSlot g_streams[kMaxStreams];

static ssize_t CookieRead(void *cookie, char *buf, size_t size) {
  return read(((struct StreamSlot *)cookie)->fd, buf, size);
}

static ssize_t CookieWrite(void *cookie, const char *buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(((struct StreamSlot *)cookie)->fd, buf + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? (ssize_t)done : -1;
    done += (size_t)n;
  }
  return (ssize_t)done;
}

static int CookieSeek(void *cookie, off64_t *offset, int whence) {
  off64_t at = lseek64(((struct StreamSlot *)cookie)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

static int CookieClose(void *cookie) {
  struct StreamSlot *slot = cookie;
  int rc = close(slot->fd);
  slot->stream = NULL;
  slot->fd = -1;
  return rc;
}

/* 'WrapDescriptor()' - A stream over fd whose reads and writes are seen. */
static FILE *WrapDescriptor(int fd, const char *mode) {
  for (int i = 0; i < kMaxStreams; ++i) {
    struct StreamSlot *slot = &g_streams[i];
    if (slot->stream != NULL) continue;
    cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
    slot->fd = fd;
    slot->stream = fopencookie(slot, mode, io);
    return slot->stream;
  }
  errno = EMFILE;
  return NULL;
}

/* 'OpenFlags()' - open(2) flags of an fopen() mode, or -1. */
static int OpenFlags(const char *mode) {
  int flags;
  switch (mode[0]) {
    case 'r':
      flags = O_RDONLY;
      break;
    case 'w':
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      return -1;
  }
  for (const char *m = mode + 1; *m != '\0'; ++m) {
    if (*m == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
    if (*m == 'e') flags |= O_CLOEXEC;
    if (*m == 'x') flags |= O_EXCL;
  }
  return flags;
}

/* 'StreamMode()' - The access letters of a mode, for fopencookie(). */
static void StreamMode(const char *mode, char *out) {
  int n = 0;
  out[n++] = mode[0];
  if (strchr(mode, '+') != NULL) out[n++] = '+';
  out[n] = '\0';
}

/* 'OpenTemporary()' - mkstemp() and its kin, opening through open(). */
static int OpenTemporary(char *templ, int suffixLength, int flags) {
  size_t length = strlen(templ);
  if (suffixLength < 0 || length < (size_t)(6 + suffixLength)) {
    errno = EINVAL;
    return -1;
  }
  char *x = templ + length - suffixLength - 6;
  if (strncmp(x, "XXXXXX", 6) != 0) {
    errno = EINVAL;
    return -1;
  }
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  /* A 64-bit generator on every system (unsigned long has 32 bits on a
   * 32-bit one); the letters come from its high bits. */
  static uint64_t s_seed;
  if (s_seed == 0) s_seed = (uint64_t)getpid() * UINT64_C(2654435761) + 1;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    for (int i = 0; i < 6; ++i) {
      s_seed = s_seed * UINT64_C(6364136223846793005) + UINT64_C(1442695040888963407);
      x[i] = kLetters[(s_seed >> 33) % (sizeof kLetters - 1)];
    }
    int fd = open(templ, (flags & ~O_ACCMODE) | O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

/* --- open for writing ---------------------------------------------------- */

#define OPEN_MODE(flags, mode)             \
  mode_t mode = 0;                         \
  if ((flags) & (O_CREAT | __O_TMPFILE)) { \
    va_list ap;                            \
    va_start(ap, flags);                   \
    mode = (mode_t)va_arg(ap, int);        \
    va_end(ap);                            \
  }

int open(const char *path, int flags, ...) {
  OPEN_MODE(flags, mode);
  if (CheckOpen(path, flags)) return -1;
  return REAL(open)(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  OPEN_MODE(flags, mode);
  if (CheckOpen(path, flags)) return -1;
  return REAL(open64)(path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...) {
  OPEN_MODE(flags, mode);
  if (CheckOpen(path, flags)) return -1;
  return REAL(openat)(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
  OPEN_MODE(flags, mode);
  if (CheckOpen(path, flags)) return -1;
  return REAL(openat64)(dirfd, path, flags, mode);
}

/* The forms that fortified builds call when no mode is given. */
int __open_2(const char *path, int flags) { return open(path, flags); }
int __open64_2(const char *path, int flags) { return open64(path, flags); }
int __openat_2(int dirfd, const char *path, int flags) { return openat(dirfd, path, flags); }
int __openat64_2(int dirfd, const char *path, int flags) {
  return openat64(dirfd, path, flags);
}

int creat(const char *path, mode_t mode) {
  if (CheckOpen(path, O_WRONLY | O_CREAT | O_TRUNC)) return -1;
  return REAL(creat)(path, mode);
}
int creat64(const char *path, mode_t mode) { return creat(path, mode); }

/* --- streams ------------------------------------------------------------- */

FILE *fopen(const char *path, const char *mode) {
  int flags = OpenFlags(mode);
  if (flags < 0) {
    errno = EINVAL;
    return NULL;
  }
  int fd = open(path, flags, 0666);
  if (fd < 0) return NULL;
  char streamMode[4];
  StreamMode(mode, streamMode);
  FILE *fp = WrapDescriptor(fd, streamMode);
  if (fp == NULL) {
    int saved = errno;
    REAL(close)(fd);
    errno = saved;
  }
  return fp;
}
FILE *fopen64(const char *path, const char *mode) { return fopen(path, mode); }

FILE *fdopen(int fd, const char *mode) {
  char streamMode[4];
  StreamMode(mode, streamMode);
  return WrapDescriptor(fd, streamMode);
}

int fileno(FILE *stream) {
  for (int i = 0; i < kMaxStreams; ++i)
    if (g_streams[i].stream != NULL && g_streams[i].stream == stream) return g_streams[i].fd;
  return REAL(fileno)(stream);
}

int mkstemp(char *templ) { return OpenTemporary(templ, 0, 0); }
int mkstemp64(char *templ) { return OpenTemporary(templ, 0, 0); }
int mkostemp(char *templ, int flags) { return OpenTemporary(templ, 0, flags); }
int mkostemp64(char *templ, int flags) { return OpenTemporary(templ, 0, flags); }
int mkstemps(char *templ, int suffix) { return OpenTemporary(templ, suffix, 0); }
int mkostemps(char *templ, int suffix, int flags) {
  return OpenTemporary(templ, suffix, flags);
}

int remove(const char *path) {
  if (unlink(path) == 0) return 0;
  if (errno != EISDIR) return -1;
  return REAL(rmdir)(path);
}

/* --- read and write ------------------------------------------------------ */

ssize_t read(int fd, void *buf, size_t count) {
  if (Hit(kRead)) {
    /* Which file the failed read was meant for, for the report. */
    int saved = errno;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, g_faultPath, sizeof g_faultPath - 1);
    g_faultPath[n > 0 ? n : 0] = '\0';
    errno = saved;
    return -1;
  }
  return REAL(read)(fd, buf, count);
}
ssize_t __read_chk(int fd, void *buf, size_t count, size_t size) {
  (void)size;
  return read(fd, buf, count);
}
ssize_t pread(int fd, void *buf, size_t count, off_t offset) {
  if (Hit(kRead)) return -1;
  return REAL(pread)(fd, buf, count, offset);
}
ssize_t pread64(int fd, void *buf, size_t count, off64_t offset) {
  if (Hit(kRead)) return -1;
  return REAL(pread64)(fd, buf, count, offset);
}
ssize_t readv(int fd, const struct iovec *iov, int count) {
  if (Hit(kRead)) return -1;
  return REAL(readv)(fd, iov, count);
}

ssize_t write(int fd, const void *buf, size_t count) {
  if (Hit(kWrite)) return -1;
  return REAL(write)(fd, buf, count);
}
ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset) {
  if (Hit(kWrite)) return -1;
  return REAL(pwrite)(fd, buf, count, offset);
}
ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset) {
  if (Hit(kWrite)) return -1;
  return REAL(pwrite64)(fd, buf, count, offset);
}
ssize_t writev(int fd, const struct iovec *iov, int count) {
  if (Hit(kWrite)) return -1;
  return REAL(writev)(fd, iov, count);
}

/* --- sync and close ------------------------------------------------------ */

int fsync(int fd) {
  if (Hit(kFsync)) return -1;
  return REAL(fsync)(fd);
}
int fdatasync(int fd) {
  if (Hit(kFsync)) return -1;
  return REAL(fdatasync)(fd);
}

/* A failed close still releases the descriptor, as the kernel's does. */
int close(int fd) {
  if (Hit(kClose)) {
    int saved = errno;
    REAL(close)(fd);
    errno = saved;
    return -1;
  }
  return REAL(close)(fd);
}

/* --- names --------------------------------------------------------------- */

int rename(const char *from, const char *to) {
  if (Hit(kRename)) return -1;
  return REAL(rename)(from, to);
}
int renameat(int fromDir, const char *from, int toDir, const char *to) {
  if (Hit(kRename)) return -1;
  return REAL(renameat)(fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) {
  if (Hit(kRename)) return -1;
  return REAL(renameat2)(fromDir, from, toDir, to, flags);
}

int link(const char *from, const char *to) {
  if (Hit(kLink)) return -1;
  return REAL(link)(from, to);
}
int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) {
  if (Hit(kLink)) return -1;
  return REAL(linkat)(fromDir, from, toDir, to, flags);
}

int unlink(const char *path) {
  if (Hit(kUnlink)) return -1;
  return REAL(unlink)(path);
}
int unlinkat(int dirfd, const char *path, int flags) {
  if (Hit(kUnlink)) return -1;
  return REAL(unlinkat)(dirfd, path, flags);
}

/* --- modes --------------------------------------------------------------- */

int fchmod(int fd, mode_t mode) {
  if (Hit(kFchmod)) return -1;
  return REAL(fchmod)(fd, mode);
}
int fchmodat(int dirfd, const char *path, mode_t mode, int flags) {
  if (Hit(kFchmod)) return -1;
  return REAL(fchmodat)(dirfd, path, mode, flags);
}
int chmod(const char *path, mode_t mode) {
  if (Hit(kFchmod)) return -1;
  return REAL(chmod)(path, mode);
}
