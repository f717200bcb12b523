/* listing_reference.c - The simplest program that does the real work of the
 * settings tool's full listing for the custom labels: the floor that the
 * benchmark suite holds the listing against.
 *
 * It reads the whole function file with read(), cuts it into pieces as the
 * settings tool reads lines (a line of up to 1023 bytes without its line
 * feed, or the next 1023 bytes of a longer one; text searches see a piece
 * up to its first zero byte), takes the custom label of each piece that
 * holds one, keeps the first of equal names and the first of equal
 * identifiers with two exact hash sets sized from the file, and prints
 * "   %-9s : %s\n" with the name in both places for each format it keeps,
 * in file order.
 *
 * A custom label is read from the first "VoL" of a piece: the 15-character
 * identifier, then "/" at offset 15, then the name from offset 16, cut to the
 * length recorded in the two hexadecimal digits at offsets 3-4 (at most 100)
 * or shorter where the piece ends first. A name over 32 bytes is passed over.
 *
 * usage: listing_reference <function file>
 */

#define _GNU_SOURCE /* memmem() */

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define PIECE_MAX 1023    /* bytes of a piece, its terminator aside */
#define ID_LENGTH 15      /* bytes of an identifier */
#define NAME_OFFSET 16    /* the name, from the identifier's start */
#define NAME_SCRATCH 100  /* highest recorded name length that is read */
#define FIELD_MAX 32      /* bytes of a name that the list takes */

/* An exact set of texts of the file: open addressing with linear probing.
 * A slot holds where its text starts (offset + 1; 0 for an empty slot) and
 * its length. */
struct Slot {
  uint32_t start;
  uint32_t length;
};

struct TextSet {
  struct Slot *slots;
  size_t mask; /* slot count - 1, the count a power of two */
};

static const char *g_text; /* the whole file */

/* 'Hash()' - FNV-1a of a text. */
static uint64_t Hash(const char *p, size_t n) {
  uint64_t h = 14695981039346656037ULL;
  for (size_t i = 0; i < n; i++) {
    h ^= (unsigned char)p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

/* 'Contains()' - Whether the set holds the text; *slot receives the slot
 * that holds it or the empty slot where it would go. */
static int Contains(const struct TextSet *set, const char *p, size_t n, size_t *slot) {
  size_t i = (size_t)Hash(p, n) & set->mask;
  while (set->slots[i].start != 0) {
    const struct Slot *s = &set->slots[i];
    if (s->length == n && memcmp(g_text + s->start - 1, p, n) == 0) {
      *slot = i;
      return 1;
    }
    i = (i + 1) & set->mask;
  }
  *slot = i;
  return 0;
}

/* 'Put()' - Put a text in the empty slot that Contains() found for it. */
static void Put(struct TextSet *set, size_t slot, const char *p, size_t n) {
  set->slots[slot].start = (uint32_t)(p - g_text) + 1;
  set->slots[slot].length = (uint32_t)n;
}

/* 'HexDigit()' - Value of a hexadecimal digit, or -1. */
static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* 'FindLabel()' - The custom label of a piece of n visible bytes: 1 with
 * the identifier and the name (and its length) set, or 0. */
static int FindLabel(const char *piece, size_t n, const char **id, const char **name,
                     size_t *nameLength) {
  const char *magic = memmem(piece, n, "VoL", 3);
  if (magic == NULL) return 0;
  size_t available = n - (size_t)(magic - piece);
  if (available < NAME_OFFSET || magic[ID_LENGTH] != '/') return 0;
  int high = HexDigit(magic[3]);
  int low = HexDigit(magic[4]);
  if (high < 0 || low < 0) return 0;
  size_t length = (size_t)(high * 16 + low);
  if (length > NAME_SCRATCH) return 0;
  *id = magic;
  *name = magic + NAME_OFFSET;
  *nameLength = length < available - NAME_OFFSET ? length : available - NAME_OFFSET;
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <function file>\n", argv[0]);
    return 2;
  }

  /* The whole file, read() until it is all in or the file ends. */
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  size_t size = (size_t)st.st_size;
  if (size >= UINT32_MAX) {
    fprintf(stderr, "%s: too large\n", argv[1]);
    return 1;
  }
  char *text = malloc(size + 1);
  if (text == NULL) return 1;
  size_t used = 0;
  while (used < size) {
    ssize_t got = read(fd, text + used, size - used);
    if (got < 0) {
      perror(argv[1]);
      return 1;
    }
    if (got == 0) break;
    used += (size_t)got;
  }
  close(fd);
  size = used;
  g_text = text;

  /* Each set gets at least twice as many slots as the file has pieces. */
  size_t pieces = 1 + size / PIECE_MAX;
  for (const char *p = text; (p = memchr(p, '\n', size - (size_t)(p - text))) != NULL; p++)
    pieces++;
  size_t slots = 1;
  while (slots < 2 * pieces) slots *= 2;
  struct TextSet names = {calloc(slots, sizeof(struct Slot)), slots - 1};
  struct TextSet ids = {calloc(slots, sizeof(struct Slot)), slots - 1};
  if (names.slots == NULL || ids.slots == NULL) return 1;

  size_t pos = 0;
  while (pos < size) {
    const char *piece = text + pos;
    size_t length = size - pos < PIECE_MAX ? size - pos : PIECE_MAX;
    const char *newline = memchr(piece, '\n', length);
    if (newline != NULL) {
      length = (size_t)(newline - piece);
      pos += length + 1;
    } else {
      pos += length;
    }

    const char *id, *name;
    size_t nameLength, nameSlot, idSlot;
    if (!FindLabel(piece, strnlen(piece, length), &id, &name, &nameLength) ||
        nameLength > FIELD_MAX)
      continue;
    if (Contains(&names, name, nameLength, &nameSlot) ||
        Contains(&ids, id, ID_LENGTH, &idSlot))
      continue; /* the first of equal names or identifiers wins */
    Put(&names, nameSlot, name, nameLength);
    Put(&ids, idSlot, id, ID_LENGTH);
    printf("   %-9.*s : %.*s\n", (int)nameLength, name, (int)nameLength, name);
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
