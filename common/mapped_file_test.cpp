// mapped_file_test.cpp - Guarded read-only mappings: reading them, giving
// their pages back, and a file that shrinks under its mapping.

#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_util.h"
#include "scratch_dir.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// A text of nSize bytes with no two neighbouring pages alike and no zero
// byte, so that a page read from the wrong place or read as zeros shows.
std::string Pattern(std::size_t nSize) {
  std::string text(nSize, '\0');
  for (std::size_t i = 0; i < nSize; ++i)
    text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return text;
}

// One byte of a mapping, read so that the compiler cannot skip the touch.
char Touch(const char *pMap, std::size_t nOffset) {
  return *static_cast<const volatile char *>(pMap + nOffset);
}

// The guarded mapping of a test, released however the test ends.
class Mapping {
 public:
  Mapping(int fd, std::size_t nSize, const std::string &path)
      : size_(nSize), map_(VoMapGuarded(fd, nSize, path.c_str())) {}
  ~Mapping() { VoUnmapGuarded(map_, size_); }
  Mapping(const Mapping &) = delete;
  Mapping &operator=(const Mapping &) = delete;

  const char *get() const { return map_; }
  // The whole mapping as it reads now.
  std::string Read() const {
    std::string text(size_, '\0');
    for (std::size_t i = 0; i < size_; ++i) text[i] = Touch(map_, i);
    return text;
  }

 private:
  std::size_t size_;
  const char *map_;
};

class MappedFileTest : public ::testing::Test {
 protected:
  // Write a file of the scratch directory and open it for reading.
  UniqueFd Open(const std::string &name, const std::string &content) const {
    scratch_.Put(name, content);
    return UniqueFd(::open(scratch_.Path(name).c_str(), O_RDONLY));
  }
  ScratchDir scratch_;
};

TEST_F(MappedFileTest, MapsTheFileAndReadsItBack) {
  const std::string text = Pattern(3 * PageSize() + 123);
  UniqueFd fd = Open("data", text);
  ASSERT_TRUE(fd.valid());
  Mapping map(fd.get(), text.size(), scratch_.Path("data"));
  ASSERT_NE(map.get(), nullptr);
  EXPECT_EQ(map.Read(), text);
  EXPECT_EQ(VoGuardedMapLost(), nullptr);

  // The pages given back are mapped again from the file when touched.
  VoReleaseMappedPages(map.get(), 0, text.size());
  EXPECT_EQ(map.Read(), text);
  VoReleaseMappedPages(map.get(), 5, text.size() - 5);
  EXPECT_EQ(map.Read(), text);
  EXPECT_EQ(VoGuardedMapLost(), nullptr);
}

TEST_F(MappedFileTest, OneGuardedMappingAtATime) {
  UniqueFd first = Open("first", "first file\n");
  UniqueFd second = Open("second", "second file\n");
  ASSERT_TRUE(first.valid() && second.valid());
  {
    Mapping map(first.get(), 11, scratch_.Path("first"));
    ASSERT_NE(map.get(), nullptr);
    EXPECT_EQ(VoMapGuarded(second.get(), 12, scratch_.Path("second").c_str()), nullptr);
    EXPECT_EQ(VoMapGuarded(first.get(), 11, scratch_.Path("first").c_str()), nullptr);
    EXPECT_EQ(map.Read(), "first file\n");
  }
  // Once the first is released, another file can be mapped.
  Mapping map(second.get(), 12, scratch_.Path("second"));
  ASSERT_NE(map.get(), nullptr);
  EXPECT_EQ(map.Read(), "second file\n");
  EXPECT_EQ(VoMapGuarded(second.get(), 0, "empty"), nullptr);
}

// Only whole pages inside the range are given back. The mapping here is
// anonymous and written to, so a page given back reads as zeros and a page
// kept still holds what was written.
TEST_F(MappedFileTest, OnlyWholePagesOfTheRangeAreGivenBack) {
  const std::size_t page = PageSize();
  struct Case {
    std::size_t from, to;
    const char *kept;  // per page: 'x' kept, '0' given back
  } const cases[] = {
      {0, 3 * page, "000"},    {1, 3 * page, "x00"},        {1, 3 * page - 1, "x0x"},
      {page, 2 * page, "x0x"}, {page + 1, 2 * page, "xxx"}, {page, 2 * page - 1, "xxx"},
      {0, page - 1, "xxx"},    {2 * page, page, "xxx"},  // an empty range
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    void *block =
        ::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    char *p = static_cast<char *>(block);
    std::memset(p, 'x', 3 * page);
    VoReleaseMappedPages(p, c.from, c.to);
    std::string kept;
    for (std::size_t k = 0; k < 3; ++k) {
      // A page reads all 'x' or all zeros.
      std::string bytes(p + k * page, page);
      if (bytes == std::string(page, 'x'))
        kept += 'x';
      else if (bytes == std::string(page, '\0'))
        kept += '0';
      else
        kept += '?';
    }
    EXPECT_EQ(kept, c.kept);
    ::munmap(block, 3 * page);
  }
}

// A file that shrinks under its mapping: a touch of a page past its new end
// reads zero instead of ending the process, the loss is recorded with the
// file's path until the next mapping, and the bytes still in the file keep
// reading as they were.
TEST_F(MappedFileTest, ShrunkFileReadsZerosAndRecordsTheLoss) {
  const std::size_t page = PageSize();
  const std::string text = Pattern(4 * page + 100);
  const std::string path = scratch_.Path("shrinking");
  constexpr std::size_t kKept = 100;
  {
    UniqueFd fd = Open("shrinking", text);
    ASSERT_TRUE(fd.valid());
    Mapping map(fd.get(), text.size(), path);
    ASSERT_NE(map.get(), nullptr);
    EXPECT_EQ(Touch(map.get(), 3 * page + 5), text[3 * page + 5]);
    ASSERT_EQ(::truncate(path.c_str(), kKept), 0);

    EXPECT_EQ(Touch(map.get(), 2 * page + 5), '\0');
    ASSERT_NE(VoGuardedMapLost(), nullptr);
    EXPECT_STREQ(VoGuardedMapLost(), path.c_str());
    // A lost page before the one touched first, and the ones after it.
    EXPECT_EQ(Touch(map.get(), page + 1), '\0');
    EXPECT_EQ(Touch(map.get(), text.size() - 1), '\0');
    std::string now = map.Read();
    EXPECT_EQ(now.substr(0, kKept), text.substr(0, kKept));
    EXPECT_EQ(now.substr(page), std::string(text.size() - page, '\0'));
  }
  // Released: the loss stays recorded until another file is mapped.
  EXPECT_STREQ(VoGuardedMapLost(), path.c_str());

  const std::string other = Pattern(2 * page);
  UniqueFd fd = Open("other", other);
  ASSERT_TRUE(fd.valid());
  Mapping map(fd.get(), other.size(), scratch_.Path("other"));
  ASSERT_NE(map.get(), nullptr);
  EXPECT_EQ(VoGuardedMapLost(), nullptr);
  EXPECT_EQ(map.Read(), other);
}

// Changes made in place that lose no whole page: the mapping shows no fault,
// but the file is no longer what was mapped, and the guard says so.
TEST_F(MappedFileTest, ChangeInPlaceWithoutALostPageIsRecorded) {
  const std::size_t page = PageSize();
  struct Case {
    const char *what;
    void (*change)(const std::string &path, std::size_t size);
  } cases[] = {
      {"shrunk within its last page",
       [](const std::string &path, std::size_t size) {
         ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size - 50)), 0);
       }},
      {"rewritten in place at the same size",
       [](const std::string &path, std::size_t size) {
         UniqueFd out(::open(path.c_str(), O_WRONLY));
         ASSERT_TRUE(out.valid());
         ASSERT_EQ(VoWriteAll(out.get(), std::string(size, 'z').data(), size), 0);
         // The clock may not move between mapping and writing; a rewrite
         // always leaves a modification time of its own.
         struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123}};
         ASSERT_EQ(::futimens(out.get(), times), 0);
       }},
  };
  for (const Case &c : cases) {
    const std::string text = Pattern(page + 200);
    const std::string path = scratch_.Path("changing");
    UniqueFd fd = Open("changing", text);
    ASSERT_TRUE(fd.valid());
    Mapping map(fd.get(), text.size(), path);
    ASSERT_NE(map.get(), nullptr) << c.what;
    EXPECT_EQ(VoGuardedMapLost(), nullptr) << c.what;
    c.change(path, text.size());
    EXPECT_STREQ(VoGuardedMapLost(), path.c_str()) << c.what;
    EXPECT_EQ(map.Read().size(), text.size()) << c.what;  // no fault on any byte
  }
}

// The size to map must be the file's own: a mapping of a size the file no
// longer has (it changed before it was mapped) is refused.
TEST_F(MappedFileTest, ASizeOtherThanTheFilesIsRefused) {
  const std::string text = Pattern(3 * PageSize() + 7);
  UniqueFd fd = Open("sized", text);
  ASSERT_TRUE(fd.valid());
  for (std::size_t size : {text.size() - 1, text.size() + 1, text.size() + 4 * PageSize()}) {
    const char *map = VoMapGuarded(fd.get(), size, scratch_.Path("sized").c_str());
    EXPECT_EQ(map, nullptr) << size;
    VoUnmapGuarded(map, size);
  }
  Mapping map(fd.get(), text.size(), scratch_.Path("sized"));
  EXPECT_NE(map.get(), nullptr);
}

// A SIGBUS sent by another process is no fault of the mapping: the guard
// hands it on, and the process ends as it would without the guard.
TEST_F(MappedFileTest, ASentBusSignalIsNotSwallowed) {
  const std::string text = Pattern(2 * PageSize());
  UniqueFd fd = Open("signalled", text);
  ASSERT_TRUE(fd.valid());
  const std::string path = scratch_.Path("signalled");
  EXPECT_EXIT(
      {
        Mapping map(fd.get(), text.size(), path);
        if (map.get() == nullptr) std::_Exit(3);
        ::kill(::getpid(), SIGBUS);
        std::_Exit(0);  // reached only if the signal was swallowed
      },
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
}

}  // namespace
