/* fixed_clock.c - For tests: a gettimeofday() that tells the time given in
 * the environment (VO_TEST_CLOCK_USEC, microseconds since the epoch), loaded
 * into a program with LD_PRELOAD, so that the clock digits of the custom
 * label identifiers it makes are known in advance.
 *
 * The clock is the loading program's alone: the library takes LD_PRELOAD
 * out of the program's environment as it loads, so that a program started
 * from it (the outside program, a shell of the build machine when the tools
 * run under an emulator) does not load it too.
 *
 * On a system whose C library has a 32-bit time_t (armhf), the library
 * offers both of its entries: gettimeofday(), called by a program built
 * with a 32-bit time_t, which fails with EOVERFLOW for a reading past
 * 03:14:07 UTC on 19 January 2038 as the C library's does, and
 * __gettimeofday64(), called by one built with _TIME_BITS=64. The records
 * are spelled out here rather than taken from <sys/time.h>, whose
 * declaration depends on how this file is built. */

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/types.h> /* __TIMESIZE */

/* 'ClockUsec()' - The reading the test chose, in microseconds. */
static long long ClockUsec(void) {
  const char *text = getenv("VO_TEST_CLOCK_USEC");
  return text != NULL ? atoll(text) : 0;
}

__attribute__((constructor)) static void ForgetPreload(void) { unsetenv("LD_PRELOAD"); }

/* A time of 64 bits: the C library's struct timeval on a 64-bit system, and
 * its struct __timeval64 on a 32-bit one. */
struct Timeval64 {
  int64_t tv_sec;
  int64_t tv_usec;
};

static int Fill64(struct Timeval64 *tv) {
  long long usec = ClockUsec();
  tv->tv_sec = usec / 1000000;
  tv->tv_usec = usec % 1000000;
  return 0;
}

#if __TIMESIZE == 32
/* The 32-bit time of a 32-bit system (long seconds and microseconds). */
struct Timeval32 {
  long tv_sec;
  long tv_usec;
};

int gettimeofday(struct Timeval32 *tv, void *tz) {
  (void)tz;
  struct Timeval64 wide;
  Fill64(&wide);
  if (wide.tv_sec > INT32_MAX || wide.tv_sec < INT32_MIN) {
    errno = EOVERFLOW;
    return -1;
  }
  tv->tv_sec = (long)wide.tv_sec;
  tv->tv_usec = (long)wide.tv_usec;
  return 0;
}

int __gettimeofday64(struct Timeval64 *tv, void *tz) {
  (void)tz;
  return Fill64(tv);
}
#else
int gettimeofday(struct Timeval64 *tv, void *tz) {
  (void)tz;
  return Fill64(tv);
}
#endif
