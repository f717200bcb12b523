// file_read.h - The one way the tools read a file.
//
// Only regular files are read: a path that names a device, a FIFO, a
// directory or a socket is refused before it is opened, so that no run
// blocks on it or acts on a device. Every byte is read with read(2), and a
// failed read is an error, never the end of the file. A file is read either
// whole, into one buffer (the settings tool's files, a lookup by name), or
// line by line in large blocks (the label format tool's copies, whose lines
// may be of any length).

#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

// 'VoOpenRegular()' - Open a regular file for reading (close-on-exec).
//
// The path is looked at first (symbolic links followed): anything but a
// regular file is refused without being opened, with errno EISDIR for a
// directory and EINVAL otherwise. Returns the descriptor, or -1 with errno.
int VoOpenRegular(const char *pszPath);

// 'VoIsAbsent()' - Whether an errno from an open means "no such file".
bool VoIsAbsent(int nErrno);

// 'VoReadSome()' - read(2), retried when a signal interrupts it.
long VoReadSome(int fd, void *pBuf, std::size_t nSize);

// The whole content of a file in one buffer of its own, followed by a zero
// byte that is not part of it.
struct FileText {
  struct Free {
    void operator()(char *p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> bytes;
  std::size_t size = 0;
};

// 'VoReadWholeFile()' - Read an open file from its current offset to its
// end into *pText, in a buffer sized from fstat (and grown should the file
// grow meanwhile). Returns 0, or -1 with errno for a failed read or a
// buffer that cannot be had (ENOMEM); *pText is then empty.
int VoReadWholeFile(int fd, FileText *pText);

// 'VoPrefault()' - Ask the system to map all the whole pages of a large
// block of memory that is about to be written, in one step instead of one
// fault per page (a hint: nothing happens where it is not supported).
void VoPrefault(void *pBlock, std::size_t nSize);

// 'VoReadWholePath()' - VoOpenRegular() and VoReadWholeFile() in one.
int VoReadWholePath(const char *pszPath, FileText *pText);

// Reads a file descriptor in large blocks and hands out its lines.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // 'Next()' - The next line, line feed included (the last line of a file
  // may lack it), valid until the next call. False at the end of the file or
  // on a read error, which error() then tells.
  bool Next(std::string_view *pLine);
  int error() const { return error_; }

 private:
  bool Fill();

  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t scan_ = 0;   // bytes from begin_ known to hold no line feed
  std::size_t end_ = 0;    // end of the bytes read
  bool eof_ = false;
  int error_ = 0;
};
