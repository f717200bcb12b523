// line_io.cpp - The line routines, the block reader and writer and the
// all-or-nothing rewrite of the label format tool.

#include "line_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "paper_size_tool.h"

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;           // bytes read or written at once
constexpr std::size_t kPieceSize = kLineChunkSize - 1;  // the settings tool's line pieces

// A copy being written in large blocks, which knows whether its last byte
// ended a line. The first failed write is kept and ends all writing.
class CopyWriter {
 public:
  explicit CopyWriter(int fd) : fd_(fd), buf_(new char[kBlockSize]) {}

  void Write(const char *pData, std::size_t nLength) {
    if (nLength == 0) return;
    lineOpen_ = pData[nLength - 1] != '\n';
    if (used_ + nLength > kBlockSize) {
      Flush();
      if (nLength >= kBlockSize) {
        Put(pData, nLength);
        return;
      }
    }
    std::memcpy(buf_.get() + used_, pData, nLength);
    used_ += nLength;
  }
  // Write text that must start on a line of its own.
  void WriteOnNewLine(const char *pszText) {
    if (lineOpen_) Write("\n", 1);
    Write(pszText, std::strlen(pszText));
  }
  // Returns 0, or -1 with errno of the first failed write.
  int Flush() {
    Put(buf_.get(), used_);
    used_ = 0;
    if (error_ != 0) {
      errno = error_;
      return -1;
    }
    return 0;
  }

 private:
  void Put(const char *pData, std::size_t nLength) {
    if (error_ == 0 && nLength > 0 && VoWriteAll(fd_, pData, nLength) != 0) error_ = errno;
  }

  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t used_ = 0;
  bool lineOpen_ = false;
  int error_ = 0;
};

}  // namespace

// 'fread_line_string()' - Read one line (or the next piece of a long line).
std::int64_t fread_line_string(char *pszBuf, std::size_t nSize, std::FILE *stream) {
  std::size_t count = 0;
  while (count + 1 < nSize) {
    int c = getc_unlocked(stream);
    if (c == EOF) break;
    pszBuf[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (nSize > 0) pszBuf[count] = '\0';
  return static_cast<std::int64_t>(count);
}

// 'fwrite_line_string()' - Write a line's bytes to a stream.
std::int64_t fwrite_line_string(const char *pData, std::int64_t nLength, std::FILE *stream) {
  std::int64_t done = 0;
  while (done < nLength) {
    std::size_t n =
        std::fwrite(pData + done, 1, static_cast<std::size_t>(nLength - done), stream);
    if (n == 0) break;  // the stream accepts nothing: its error flag is set
    done += static_cast<std::int64_t>(n);
  }
  return nLength;
}

// 'ReadWholeLine()' - Read one line of any length, in 1023-byte pieces.
bool ReadWholeLine(std::string &line, std::FILE *stream) {
  line.clear();
  char piece[kLineChunkSize];
  for (;;) {
    std::int64_t n = fread_line_string(piece, sizeof piece, stream);
    if (n == 0) break;
    line.append(piece, static_cast<std::size_t>(n));
    if (piece[n - 1] == '\n') break;
  }
  return !line.empty();
}

// 'LineText()' - A line as far as text searches see it.
std::string_view LineText(std::string_view line) {
  const void *zero = std::memchr(line.data(), '\0', line.size());
  if (zero == nullptr) return line;
  return line.substr(0,
                     static_cast<std::size_t>(static_cast<const char *>(zero) - line.data()));
}

// 'LineContains()' - Whether a line, whole or in one of its pieces, holds a text.
bool LineContains(std::string_view line, std::string_view text) {
  auto holds = [text](std::string_view view) {
    view = LineText(view);
    return ::memmem(view.data(), view.size(), text.data(), text.size()) != nullptr;
  };
  if (holds(line)) return true;
  if (line.size() <= kPieceSize) return false;
  for (std::size_t at = 0; at < line.size(); at += kPieceSize) {
    if (holds(line.substr(at, kPieceSize))) return true;
  }
  return false;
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

// 'LineReader::Next()' - The next line of the file.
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

// 'FileBatch::Rewrite()' - Write the new copy of one file.
int FileBatch::Rewrite(const char *pszPath, const LineEditor &editor, const char *pszTail) {
  std::string copyPath = std::string(pszPath) + ".$$$";
  if (copyPath.size() >= kRequestTextSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  UniqueFd original(VoOpenRegular(pszPath));
  if (!original.valid()) return -1;
  UniqueFd copy(VoCreateCopy(copyPath.c_str()));
  if (!copy.valid()) return -1;
  // From here on the destructor removes the copy unless it is committed.
  files_.push_back(Entry{pszPath, copyPath});

  CopyWriter writer(copy.get());
  LineReader reader(original.get());
  std::string_view line;
  while (reader.Next(&line)) {
    LineEdit edit = editor.Edit(line);
    if (edit.action == LineEdit::kKeep)
      writer.Write(line.data(), line.size());
    else if (edit.action == LineEdit::kReplace)
      writer.WriteOnNewLine(edit.pszReplacement);
    if (edit.pszAfter != nullptr) writer.WriteOnNewLine(edit.pszAfter);
  }
  if (reader.error() != 0) {
    // A copy of part of the file must never replace it.
    errno = reader.error();
    return -1;
  }
  if (pszTail != nullptr) writer.WriteOnNewLine(pszTail);
  if (writer.Flush() != 0) return -1;
  return VoFinishCopy(copy);
}

// 'FileBatch::Commit()' - Put every copy in place, or none.
//
// Each copy changes places with its file in one step (a rename exchange),
// so that until the last one is in place the old contents are still at
// hand under the copies' names: when a step fails, the files already
// changed are exchanged back. Only then are the old contents removed. On a
// file system without the exchange, plain renames are used.
int FileBatch::Commit() {
  bool exchange = true;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    Entry &entry = files_[i];
    if (exchange && ::renameat2(AT_FDCWD, entry.copyPath.c_str(), AT_FDCWD, entry.path.c_str(),
                                RENAME_EXCHANGE) == 0) {
      entry.committed = true;
      entry.exchanged = true;
      continue;
    }
    if (exchange && (errno == EINVAL || errno == ENOSYS) && i == 0) exchange = false;
    if (!exchange && std::rename(entry.copyPath.c_str(), entry.path.c_str()) == 0) {
      entry.committed = true;
      continue;
    }
    int saved = errno;
    for (std::size_t j = i; j-- > 0;) {
      Entry &done = files_[j];
      if (done.exchanged && ::renameat2(AT_FDCWD, done.copyPath.c_str(), AT_FDCWD,
                                        done.path.c_str(), RENAME_EXCHANGE) == 0)
        done.committed = false;  // the copy holds the new content again
    }
    VoFsyncParentDir(files_[0].path.c_str());
    errno = saved;
    return -1;
  }
  // The new contents are in place; syncing the directory makes the renames
  // durable. A file system that cannot sync directories loses nothing here.
  if (!files_.empty()) VoFsyncParentDir(files_[0].path.c_str());

  // The old contents are no longer needed. A removal that fails once is
  // tried again; one that still fails leaves a stale copy, which the next
  // rewrite of that file removes.
  for (const Entry &entry : files_) {
    if (entry.exchanged && ::unlink(entry.copyPath.c_str()) != 0 && errno != ENOENT)
      ::unlink(entry.copyPath.c_str());
  }
  return 0;
}

FileBatch::~FileBatch() {
  for (const Entry &entry : files_) {
    if (!entry.committed) ::unlink(entry.copyPath.c_str());
  }
}
