// voerror_test.cpp - The error reporter and the trace writers.

#include "voerror.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "debugtool.h"
#include "scratch_dir.h"

namespace {

// The text before the message depends on the code. Codes 1, 2, 6, 7, 8, 11 and 12 show a given
// subject, while 3, 4, 5 and 10 ignore it. With a null subject, 1, 2, 11 and 12 drop the separator
// too, but 8 keeps its colon, giving "Error: : this model". Codes 0, 13 and -1 lie outside the
// range and print nothing.
TEST(VoError, MessagesByCode) {
  struct Case {
    int code;
    const char *subject;
    const char *message;
  } cases[] = {
      {1, "/x/rc", "Error: /x/rc :cannot open file !!\n"},
      {1, nullptr, "Error: cannot open file !!\n"},
      {2, nullptr, "Error: invalid option !!\n"},
      {2, "-media 99x99", "Error: -media 99x99 :invalid option !!\n"},
      {3, "x", "Error: exception handling !!\n"},
      {4, "x", "Error: section not found !!\n"},
      {5, "shelf", "Error: invalid printer name at rc-file !!\n"},
      {6, "A4", "Error: A4 :invalid format found in paperinf !!\n"},
      {7, "A4", "Error: A4: paper info not found in paperinf !!\n"},
      {8, "xj1", "Error: xj1: this model is not supported !!\n"},
      {8, nullptr, "Error: : this model is not supported !!\n"},
      {9, nullptr, "Error: memory allocation failed !!\n"},
      {10, "x", "Error: error occurred at print phase !!\n"},
      {11, "-half BINARY", "Error: -half BINARY :prohibited item is selected !!\n"},
      {11, nullptr, "Error: prohibited item is selected !!\n"},
      {12, "-copy 0", "Error: -copy 0 :out of setting range !!\n"},
      {12, nullptr, "Error: out of setting range !!\n"},
      {0, "x", ""},
      {13, "x", ""},
      {-1, "x", ""},
  };
  for (const Case &c : cases) {
    ::testing::internal::CaptureStderr();
    // The code comes back even when nothing is printed, so a caller can write return VoError(...)
    // as its own result.
    EXPECT_EQ(VoError(c.code, c.subject), c.code);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.code;
  }
}

TEST(DebugTrace, DummyDiscards) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The result is 0, not the length of the formatted text, and neither stream receives anything.
  EXPECT_EQ(Debug_dummy("get line (%s)\n", "x"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// DebugLogWrite() takes a va_list, so this wrapper lets the tests pass plain arguments and hands
// its result back.
int LogWrite(const char *path, std::FILE **log, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = DebugLogWrite(path, log, format, args);
  va_end(args);
  return n;
}

class DebugLogTest : public ::testing::Test {
 protected:
  // Must stay declared before dir_, which binds to a string obtained from it; members are
  // initialised in declaration order.
  ScratchDir scratch_;
  const std::string &dir_ = scratch_.dir();
};

TEST_F(DebugLogTest, AppendsToAnExistingLogOpenedOnce) {
  std::string path = dir_ + "/log.txt";
  std::ofstream(path) << "earlier\n";
  std::FILE *log = nullptr;
  // "one 1\n" is six characters, the expected result. The null handle makes this call open the
  // log; the next call must reuse that handle.
  EXPECT_EQ(LogWrite(path.c_str(), &log, "one %d\n", 1), 6);
  std::FILE *first = log;
  EXPECT_EQ(LogWrite(path.c_str(), &log, "two %s\n", "x"), 6);
  EXPECT_EQ(log, first);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();  // flushed: readable before any close
  EXPECT_EQ(ss.str(), "earlier\none 1\ntwo x\n");
  std::fclose(log);
}

TEST_F(DebugLogTest, DoesNotFollowAPlantedLink) {
  std::string target = dir_ + "/elsewhere";
  std::string path = dir_ + "/log.txt";
  std::ofstream(target) << "precious\n";
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  std::FILE *log = nullptr;
  // The refused open must leave the handle null as well as return -1, and the link's target must
  // keep its content.
  EXPECT_EQ(LogWrite(path.c_str(), &log, "x\n"), -1);
  EXPECT_EQ(log, nullptr);
  std::ifstream in(target);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "precious\n");
}

}  // namespace
