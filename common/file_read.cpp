// file_read.cpp - Opening regular files, reading them whole, and the block
// line reader.

#include "file_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "file_util.h"

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;     // bytes the line reader reads at once
constexpr std::size_t kMinWholeBuffer = 4096;     // room for a file that claims no size
constexpr std::size_t kPrefaultMin = 256 * 1024;  // smaller blocks fault in cheaply enough

}  // namespace

int VoOpenRegular(const char *pszPath) {
  // Look before opening: opening a FIFO may block and opening a device may
  // act on it.
  struct stat st {};
  if (::stat(pszPath, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // O_NONBLOCK keeps the open from blocking should the name have been
  // replaced by a FIFO in between; the check is then repeated on the
  // descriptor itself. Reads of a regular file never block either way.
  UniqueFd fd(::open(pszPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  return fd.release();
}

bool VoIsAbsent(int nErrno) { return nErrno == ENOENT || nErrno == ENOTDIR; }

long VoReadSome(int fd, void *pBuf, std::size_t nSize) {
  ssize_t n;
  do {
    n = ::read(fd, pBuf, nSize);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

void VoPrefault(void *pBlock, std::size_t nSize) {
#ifdef MADV_POPULATE_WRITE
  if (nSize < kPrefaultMin) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(pBlock) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(pBlock) + nSize) / page * page;
  if (end > begin)
    ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)pBlock;
  (void)nSize;
#endif
}

int VoReadWholeFile(int fd, FileText *pText) {
  pText->bytes.reset();
  pText->size = 0;

  // The buffer is sized from the file, with room for the terminator and for
  // the read that finds the end; a file that grows meanwhile grows it.
  struct stat st {};
  std::size_t capacity = kMinWholeBuffer;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    auto fileSize = static_cast<unsigned long long>(st.st_size);
    if (fileSize > SIZE_MAX / 2) {
      errno = ENOMEM;
      return -1;
    }
    capacity = static_cast<std::size_t>(fileSize) + 2;
  }
  FileText text;
  text.bytes.reset(static_cast<char *>(std::malloc(capacity)));
  if (!text.bytes) {
    errno = ENOMEM;
    return -1;
  }
  VoPrefault(text.bytes.get(), capacity);
  for (;;) {
    if (text.size + 1 == capacity) {
      if (capacity > SIZE_MAX / 2) {
        errno = ENOMEM;
        return -1;
      }
      auto *bigger = static_cast<char *>(std::realloc(text.bytes.get(), capacity * 2));
      if (bigger == nullptr) {
        errno = ENOMEM;
        return -1;
      }
      text.bytes.release();
      text.bytes.reset(bigger);
      capacity *= 2;
    }
    long n = VoReadSome(fd, text.bytes.get() + text.size, capacity - 1 - text.size);
    if (n < 0) return -1;
    if (n == 0) break;
    text.size += static_cast<std::size_t>(n);
  }
  text.bytes.get()[text.size] = '\0';
  *pText = std::move(text);
  return 0;
}

int VoReadWholePath(const char *pszPath, FileText *pText) {
  UniqueFd fd(VoOpenRegular(pszPath));
  if (!fd.valid()) return -1;
  return VoReadWholeFile(fd.get(), pText);
}

// 'LineReader::Fill()' - Make room and read the next block; false at the
// end of the file or on a read error.
bool LineReader::Fill() {
  if (capacity_ == 0) {
    buf_.reset(new char[kBlockSize]);
    capacity_ = kBlockSize;
  }
  if (begin_ > 0) {  // keep only the line being assembled
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {  // one line fills the buffer: grow it
    std::unique_ptr<char[]> bigger(new char[capacity_ * 2]);
    std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    capacity_ *= 2;
  }
  long n = VoReadSome(fd_, buf_.get() + end_, capacity_ - end_);
  if (n < 0) {
    error_ = errno;
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(n);
  return true;
}

bool LineReader::Next(std::string_view *pLine) {
  for (;;) {
    if (error_ != 0) return false;
    const char *from = buf_.get() + begin_ + scan_;
    const void *lf =
        end_ > begin_ + scan_ ? std::memchr(from, '\n', end_ - begin_ - scan_) : nullptr;
    if (lf != nullptr) {
      std::size_t stop =
          static_cast<std::size_t>(static_cast<const char *>(lf) - buf_.get()) + 1;
      *pLine = std::string_view(buf_.get() + begin_, stop - begin_);
      begin_ = stop;
      scan_ = 0;
      return true;
    }
    scan_ = end_ - begin_;
    if (eof_ || !Fill()) {
      if (error_ != 0 || begin_ == end_) return false;
      // The last line of the file, without a line feed.
      *pLine = std::string_view(buf_.get() + begin_, end_ - begin_);
      begin_ = end_;
      scan_ = 0;
      return true;
    }
  }
}
