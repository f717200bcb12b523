/* fixed_clock.c - For tests: a gettimeofday() that tells the time given in
 * the environment (VO_TEST_CLOCK_USEC, microseconds since the epoch), loaded
 * into a program with LD_PRELOAD, so that the clock digits of the custom
 * label identifiers it makes are known in advance. */

#include <stdlib.h>
#include <sys/time.h>

int gettimeofday(struct timeval *tv, void *tz) {
  (void)tz;
  const char *text = getenv("VO_TEST_CLOCK_USEC");
  long long usec = text != NULL ? atoll(text) : 0;
  tv->tv_sec = (time_t)(usec / 1000000);
  tv->tv_usec = (suseconds_t)(usec % 1000000);
  return 0;
}
