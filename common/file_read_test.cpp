// file_read_test.cpp - Opening regular files and reading them whole or line
// by line.

#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "scratch_dir.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  std::string Path(const char *name) const { return scratch_.Path(name); }
  ScratchDir scratch_;
  const std::string &dir_ = scratch_.dir();
};

// Only regular files (also through a symbolic link) are opened; anything
// else is refused before it is opened, so that a FIFO never blocks.
TEST_F(FileTest, OnlyRegularFilesAreOpenedForReading) {
  std::ofstream(Path("data")) << "old\n";
  ASSERT_EQ(::symlink(Path("data").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("dir").c_str(), 0755), 0);
  struct Case {
    std::string path;
    int error;  // 0: opened
  } const cases[] = {
      {Path("data"), 0},         {Path("link"), 0},     {Path("fifo"), EINVAL},
      {"/dev/null", EINVAL},     {Path("dir"), EISDIR}, {Path("missing"), ENOENT},
      {Path("data/x"), ENOTDIR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    UniqueFd fd(VoOpenRegular(c.path.c_str()));
    EXPECT_EQ(fd.valid(), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(VoIsAbsent(c.error), c.error == ENOENT || c.error == ENOTDIR);

    FileText text;
    EXPECT_EQ(VoReadWholePath(c.path.c_str(), &text), c.error == 0 ? 0 : -1);
    if (c.error == 0) {
      EXPECT_EQ(std::string_view(text.bytes.get(), text.size), "old\n");
      EXPECT_EQ(text.bytes.get()[text.size], '\0');
    }
  }
}

// A whole read takes every byte, zero bytes too, of files around the sizes
// where the buffer's room runs out; a read that fails is an error.
TEST_F(FileTest, WholeReadTakesEveryByteOrFails) {
  for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 200000u}) {
    std::string content(size, 'x');
    for (std::size_t i = 0; i < size; i += 97)
      content[i] = static_cast<char>(i % 7 == 0 ? 0 : '\n');
    scratch_.Put("f", content);
    FileText text;
    ASSERT_EQ(VoReadWholePath(Path("f").c_str(), &text), 0) << size;
    EXPECT_EQ(std::string_view(text.bytes.get(), text.size), content) << size;
  }
  UniqueFd dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  FileText text;
  EXPECT_EQ(VoReadWholeFile(dir.get(), &text), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(text.size, 0u);
}

// The block reader hands out exactly the lines of a file, whatever their
// length against its blocks, zero bytes and a missing last line feed
// included.
TEST_F(FileTest, BlockReaderYieldsEveryLineWhole) {
  const std::string zeros("a\0b\0\n", 5);
  const std::vector<std::vector<std::string>> files = {
      {},
      {"x"},
      {"\n"},
      {"\n", "\n", "last"},
      {std::string(1021, 'a') + "\n", std::string(1022, 'b') + "\n",
       std::string(1023, 'c') + "\n", std::string(1024, 'd') + "\n", zeros, "end"},
      {std::string(65535, 'e') + "\n", std::string(65536, 'f') + "\n",
       std::string(300000, 'g')},
      std::vector<std::string>(50000, "VoL0B3E0647A2B1/Shelf label\n"),
  };
  for (const auto &lines : files) {
    std::string content;
    for (const std::string &l : lines) content += l;
    SCOPED_TRACE(content.size());
    scratch_.Put("f", content);
    UniqueFd fd(::open(Path("f").c_str(), O_RDONLY));
    ASSERT_TRUE(fd.valid());
    LineReader reader(fd.get());
    std::vector<std::string> got;
    std::string_view line;
    while (reader.Next(&line)) got.emplace_back(line);
    EXPECT_EQ(reader.error(), 0);
    EXPECT_TRUE(got == lines);
  }
}

}  // namespace
