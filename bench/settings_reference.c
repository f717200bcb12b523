/* settings_reference.c - The smallest program that does a settings change:
 * the floor that the benchmark suite holds the settings tool against.
 *
 * It reads the model's function file to learn the copy count's range, reads
 * the settings file, sets its Copies line, and writes the settings file back
 * through a temporary file beside it that is synced and renamed over it.
 *
 * usage: settings_reference <function file> <settings file> <copies>
 */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* 'ReadAll()' - A whole file in a terminated buffer, or NULL. */
static char *ReadAll(const char *path, size_t *length) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return NULL;
  }
  size_t capacity = (size_t)st.st_size + 1;
  char *buf = malloc(capacity);
  size_t used = 0;
  ssize_t n = 0;
  while (buf != NULL && used + 1 < capacity &&
         (n = read(fd, buf + used, capacity - 1 - used)) > 0)
    used += (size_t)n;
  close(fd);
  if (buf == NULL || n < 0) {
    free(buf);
    return NULL;
  }
  buf[used] = '\0';
  *length = used;
  return buf;
}

/* 'CopiesAllowed()' - Whether the function file's Copies range holds n. */
static int CopiesAllowed(const char *func, long n) {
  const char *key = strstr(func, "Copies");
  const char *open = key != NULL ? strchr(key, '"') : NULL;
  const char *tilde = open != NULL ? strchr(open, '~') : NULL;
  if (tilde == NULL) return 0;
  long low = strtol(open + 1, NULL, 10);
  long high = strtol(tilde + 1, NULL, 10);
  return n >= low && n <= high;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <function file> <settings file> <copies>\n", argv[0]);
    return 2;
  }
  size_t funcLength = 0, rcLength = 0;
  char *func = ReadAll(argv[1], &funcLength);
  char *rc = ReadAll(argv[2], &rcLength);
  if (func == NULL || rc == NULL) return 1;
  if (!CopiesAllowed(func, strtol(argv[3], NULL, 10))) return 12;

  /* The new content: every line as it was, the Copies line replaced. A
   * replaced line grows by at most the value's length and a line feed. */
  size_t capacity = rcLength + (rcLength / 7 + 1) * (strlen(argv[3]) + 9);
  char *out = malloc(capacity);
  if (out == NULL) return 1;
  size_t used = 0;
  for (const char *line = rc; *line != '\0';) {
    const char *end = strchr(line, '\n');
    size_t length = end != NULL ? (size_t)(end - line) + 1 : strlen(line);
    if (strncmp(line, "Copies=", 7) == 0)
      used += (size_t)snprintf(out + used, capacity - used, "Copies=%s\n", argv[3]);
    else {
      memcpy(out + used, line, length);
      used += length;
    }
    line += length;
  }

  char temp[4096];
  if (snprintf(temp, sizeof temp, "%s.tmp", argv[2]) >= (int)sizeof temp) return 1;
  int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  if (write(fd, out, used) != (ssize_t)used || fchmod(fd, 0666) != 0 || fsync(fd) != 0 ||
      close(fd) != 0 || rename(temp, argv[2]) != 0) {
    unlink(temp);
    return 1;
  }
  return 0;
}
