// papertool_test.cpp - Line routines, the replacement protocol, the data
// line numbers, the lookup by name, the catalogue and the constraint lines.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "file_util.h"
#include "label_edit.h"
#include "label_lines.h"
#include "line_io.h"
#include "line_piece.h"
#include "scratch_dir.h"

namespace {

using namespace std::string_literals;

class PaperToolTest : public ::testing::Test {
 protected:
  std::string Path(const std::string &name) const { return scratch_.Path(name); }
  void Put(const std::string &name, const std::string &content) const {
    scratch_.Put(name, content);
  }
  std::string Get(const std::string &name) const { return scratch_.Get(name); }
  ScratchDir scratch_;
  const std::string &dir_ = scratch_.dir();
};

// A line of any length comes whole, its line feed and a zero byte in it
// kept; the end of the file and a failed read both give 0.
TEST_F(PaperToolTest, ReadLineKeepsTheLineWholeAndTellsAFailedRead) {
  Put("f", "ab\n" + std::string(1500, 'x') + std::string("\0y\n", 3) + "last");
  UniqueFd fd(::open(Path("f").c_str(), O_RDONLY));
  ASSERT_TRUE(fd.valid());
  LineReader reader(fd.get());
  std::string_view line;
  EXPECT_EQ(fread_line_string(&line, &reader), 3);
  EXPECT_EQ(line, "ab\n");
  EXPECT_EQ(fread_line_string(&line, &reader), 1503);
  EXPECT_EQ(line, std::string(1500, 'x') + std::string("\0y\n", 3));
  EXPECT_EQ(fread_line_string(&line, &reader), 4);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(fread_line_string(&line, &reader), 0);
  EXPECT_EQ(reader.error(), 0);

  UniqueFd dir(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(dir.valid());
  LineReader failing(dir.get());
  EXPECT_EQ(fread_line_string(&line, &failing), 0);
  EXPECT_EQ(failing.error(), EISDIR);
}

TEST(LineRoutines, WriteEndsWhenTheStreamAcceptsNothing) {
  std::FILE *fp = std::fopen("/dev/full", "w");
  ASSERT_NE(fp, nullptr);
  std::setvbuf(fp, nullptr, _IONBF, 0);
  EXPECT_EQ(fwrite_line_string("abc\n", 4, fp), 4);  // returns, does not spin
  EXPECT_NE(std::ferror(fp), 0);
  std::fclose(fp);
}

// One file rewritten and put in place: every line copied, `after` written
// behind lines holding "[CustomTape]" and `tail` after the last line.
int RewriteOne(const std::string &path, const char *after, const char *tail) {
  AtomicBatch batch;
  if (RewriteFile(&batch, path, FileEdit{.pszBehindHeader = after, .pszTail = tail}) != 0)
    return -1;
  return batch.Commit().ok() ? 0 : -1;
}

TEST_F(PaperToolTest, RewriteCopiesByteForByte) {
  std::string content = std::string("one\n\0two\n", 9) + std::string(2500, 'z') + "\n" +
                        std::string(200000, 'w') + "\nlast";
  Put("f", content);
  ASSERT_EQ(RewriteOne(Path("f"), nullptr, nullptr), 0);
  EXPECT_EQ(Get("f"), content);
  struct stat st {};
  ASSERT_EQ(::stat(Path("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666U);
  EXPECT_NE(::access(Path("f.$$$").c_str(), F_OK), 0);
}

TEST_F(PaperToolTest, RewriteNeverMergesTwoLines) {
  struct Case {
    const char *content;
    const char *after;  // written behind lines holding "[CustomTape]"
    const char *tail;
    const char *result;
  } cases[] = {
      {"a\nb", nullptr, "T\n", "a\nb\nT\n"},
      {"a\nb\n", nullptr, "T\n", "a\nb\nT\n"},
      {"", nullptr, "T\n", "T\n"},
      {"x\n[CustomTape]", "C\n", nullptr, "x\n[CustomTape]\nC\n"},
      {"[CustomTape]\ny\n[CustomTape]\n", "C\n", nullptr,
       "[CustomTape]\nC\ny\n[CustomTape]\nC\n"},
  };
  for (const Case &c : cases) {
    Put("f", c.content);
    ASSERT_EQ(RewriteOne(Path("f"), c.after, c.tail), 0);
    EXPECT_EQ(Get("f"), c.result) << c.content;
  }
}

TEST_F(PaperToolTest, RewriteFailuresLeaveTheFileAlone) {
  // A missing file, no regular file, and a copy that cannot be created (a
  // directory in its place, which stops root too).
  errno = 0;
  EXPECT_EQ(RewriteOne(Path("missing"), nullptr, "T\n"), -1);
  EXPECT_EQ(errno, ENOENT);

  // Special files of the test's own, never the system's: a fault that
  // rewrote one would replace it with a regular file. A device node needs
  // root; a FIFO can always be made.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  std::vector<std::pair<std::string, mode_t>> specials = {{"fifo", S_IFIFO}};
  if (::mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    specials.emplace_back("null", S_IFCHR);
  for (const auto &[name, type] : specials) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(RewriteOne(Path(name), nullptr, "T\n"), -1);
    EXPECT_EQ(errno, EINVAL);
    struct stat st {};
    ASSERT_EQ(::lstat(Path(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, type);
    EXPECT_NE(::access(Path(name + ".$$$").c_str(), F_OK), 0);
  }

  Put("f", "keep\n");
  ASSERT_EQ(::mkdir(Path("f.$$$").c_str(), 0755), 0);
  EXPECT_EQ(RewriteOne(Path("f"), nullptr, "T\n"), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(Get("f"), "keep\n");
}

// A line holds a text when the whole line shows it (up to a zero byte) or
// when one of its 1023-byte pieces does.
TEST(LineRoutines, LineContainsSeesTheLineAndItsPieces) {
  const std::string id = "VoL051D04631234";
  struct Case {
    std::string line;
    bool holds;
  } const cases[] = {
      {"x" + id + "\n", true},
      {"x\0"s + id + "\n", false},                          // behind a zero byte
      {std::string(1500, '.') + id + "\n", true},           // past byte 1023
      {"\0"s + std::string(1100, '.') + id + "\n", true},   // in the second piece
      {"\0"s + std::string(1015, '.') + id + "\n", false},  // straddles the pieces
      {std::string(1015, '.') + id + "\n", true},           // straddles, whole line
      {std::string(10, '.') + "\n", false},
  };
  for (const Case &c : cases) EXPECT_EQ(LineContains(c.line, id), c.holds) << c.line.size();
}

TEST(DataLines, NumbersOfTheTwoFiles) {
  struct Case {
    std::int64_t width, height;
    const char *paper;  // behind "<id>/<name>:"
    const char *area;   // behind "<id>:"
  } cases[] = {
      {29, 70, "\t306\t754\n", "\t4.32\t8.40\t77.76\t189.72\n"},
      {54, 29, "\t590\t271\n", "\t5.76\t8.40\t147.08\t73.68\n"},
      {62, 100, "\t695\t1108\n", "\t4.32\t8.40\t171.16\t274.63\n"},
      {1, 6, "\t-23\t0\n", "\t4.32\t8.40\t-1.49\t8.58\n"},
      {255, 4096, "\t2971\t48233\n", "\t4.32\t8.40\t717.42\t11584.69\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PaperInfLine("VoL0101001000000", "N", c.width, c.height),
              std::string("VoL0101001000000/N:") + c.paper)
        << c.width << "x" << c.height;
    EXPECT_EQ(ImagingAreaLine("VoL0101001000000", c.width, c.height),
              std::string("VoL0101001000000:") + c.area)
        << c.width << "x" << c.height;
  }
}

TEST_F(PaperToolTest, AddRefusesSizesItCannotRecordBeforeStartingAnything) {
  // A model under the unit tests' relative install root, with an outside
  // program that leaves a mark when it is started.
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/vo-root/xj252mk/inf' '" + dir_ +
                         "/vo-root/xj252mk/lpd'")
                            .c_str()),
            0);
  Put("vo-root/xj252mk/lpd/vopapertoolcups", "#!/bin/sh\ntouch started\n");
  ASSERT_EQ(::chmod(Path("vo-root/xj252mk/lpd/vopapertoolcups").c_str(), 0755), 0);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);

  struct Case {
    std::int64_t width, height;
  } cases[] = {{29, INT64_MAX}, {29, INT64_MIN}, {29, 0}, {29, 182096573}, {256, 70}, {0, 70}};
  for (const Case &c : cases) {
    LabelRequest request{};
    std::snprintf(request.szModel, sizeof request.szModel, "xj252mk");
    std::snprintf(request.szPrinter, sizeof request.szPrinter, "q");
    std::snprintf(request.szLabel, sizeof request.szLabel, "Tall");
    request.nWidth = c.width;
    request.nHeight = c.height;
    int error = 0;
    EXPECT_EQ(AddLable(request, &error), -1) << c.width << "x" << c.height;
    EXPECT_EQ(error, EINVAL);
  }
  bool started = ::access("started", F_OK) == 0;
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_FALSE(started);
}

TEST_F(PaperToolTest, LookupByNameTakesTheFirstMatchingLine) {
  Put("func",
      "[CustomTape]\n"
      "VoL063E01D1A2B1/Shelf \n"  // trailing blank: another name
      "VoL053E01D1A2B2:Shelf\n"   // offset 15 is not examined
      "VoL053E01D1A2B3/Shelf\n"
      "VoLZZ3E01D1A2B4/Shelf\n"
      "xVoL043E01D1A2B5/a/b:\t1\t2\n"
      "VoL083E01D1A2B6/Sh\n"  // fewer bytes than recorded
      "VoL05\n");
  struct Case {
    const char *name;
    int found;
    const char *id;
  } cases[] = {
      {"Shelf", 1, "VoL053E01D1A2B2"}, {"Shelf ", 1, "VoL063E01D1A2B1"}, {"shelf", 0, ""},
      {"a/b:", 1, "VoL043E01D1A2B5"},  {"Sh", 1, "VoL083E01D1A2B6"},     {"Shel", 0, ""},
  };
  for (const Case &c : cases) {
    char id[16] = "";
    EXPECT_EQ(Lookup_Lable(Path("func").c_str(), c.name, id), c.found) << c.name;
    EXPECT_STREQ(id, c.id) << c.name;
  }
  char id[16] = "untouched";
  EXPECT_EQ(Lookup_Lable(Path("missing").c_str(), "Shelf", id), 0);
  EXPECT_STREQ(id, "untouched");

  // Watching an identifier, the whole file is read, past the name's line: a
  // line that begins with it counts, one that holds it elsewhere does not.
  const struct {
    const char *watch;
    bool seen;
  } watches[] = {{"VoL083E01D1A2B6", true},  // the line after "Shelf"'s
                 {"VoL043E01D1A2B5", false},  // inside a line only
                 {"VoL053E01D1A2B9", false}};
  for (const auto &w : watches) {
    char found[16] = "";
    bool seen = false;
    EXPECT_EQ(Lookup_Lable(Path("func").c_str(), "Shelf", found, w.watch, &seen), 1);
    EXPECT_STREQ(found, "VoL053E01D1A2B2") << "the first match still wins";
    EXPECT_EQ(seen, w.seen) << w.watch;
  }
}

TEST_F(PaperToolTest, CatalogueListsPageSizeLinesOnly) {
  Put("ppd",
      "*PPD-Adobe: \"4.3\"\n"
      "*PageSize VoL101D046300FA/New Label Format: \"<</PageSize[82 198]>>setpagedevice\"\n"
      "*ImageableArea VoL101D046300FA/New Label Format: \"4 8 78 190\"\n"
      " *PageSize VoL053E0641A2B3/Shelf: \"\"\n"
      "*PageSize Letter/US Letter: \"\"\n"
      "*PageSizeX VoL02FF1001A2B3/ab\n"
      "*PageSize VoLZ53E0641A2B3/bad length\n"
      "*PageSize VoL643E0641A2B3/name over 99 bytes\n"
      "*PageSize VoL0A3E0641A2B3/short\n");
  EXPECT_EQ(List_Lable(Path("ppd").c_str()), 3);
  EXPECT_EQ(Get("ppd.list"), "New Label Format\n29\n70\nab\n255\n256\nshort\n62\n100\n");
  // A second run replaces the catalogue.
  EXPECT_EQ(List_Lable(Path("ppd").c_str()), 3);
  EXPECT_EQ(Get("ppd.list"), "New Label Format\n29\n70\nab\n255\n256\nshort\n62\n100\n");

  Put("empty", "*PPD-Adobe: \"4.3\"\n");
  EXPECT_EQ(List_Lable(Path("empty").c_str()), 0);
  EXPECT_EQ(Get("empty.list"), "");

  // The catalogue is no data file of a model: the umask decides its mode,
  // and no copy is left beside it.
  mode_t old = ::umask(027);
  EXPECT_EQ(List_Lable(Path("ppd").c_str()), 3);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(Path("ppd.list").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_NE(::access(Path("ppd.list.$$$").c_str(), F_OK), 0);
}

TEST_F(PaperToolTest, CatalogueRefusals) {
  EXPECT_EQ(List_Lable(Path("missing").c_str()), -1);
  EXPECT_NE(::access(Path("missing.list").c_str(), F_OK), 0);
  Put("ppd", "*PageSize VoL101D046300FA/New Label Format\n");
  ASSERT_EQ(::mkdir(Path("ppd.list").c_str(), 0755), 0);  // cannot be created
  EXPECT_EQ(List_Lable(Path("ppd").c_str()), -1);
  std::string longPath = dir_ + "/" + std::string(1100 - dir_.size(), 'p');
  EXPECT_EQ(List_Lable(longPath.c_str()), -1);
}

TEST(Constraints, MarginsFromHalfTheSizeUpTo30) {
  struct Case {
    std::int64_t size;
    int first;  // first margin written; 31 for none
  } cases[] = {
      {-100, 3}, {0, 3},   {6, 3},   {7, 4},          {8, 4},         {29, 15},
      {59, 30},  {60, 30}, {61, 31}, {INT64_MAX, 31}, {INT64_MIN, 3},
  };
  for (const Case &c : cases) {
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *fp = open_memstream(&text, &size);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(SetConstraints(fp, "N", c.size), 0);
    std::fclose(fp);
    std::string expected;
    for (int m = c.first; m <= 30; ++m)
      expected += "*UIConstraints:\t*VoMargin " + std::to_string(m) + "\t*PageSize N\n";
    EXPECT_EQ(std::string(text, size), expected) << c.size;
    std::free(text);
  }
}

TEST(Constraints, NameTooLongForALineWritesNothing) {
  for (std::size_t length : {983U, 984U}) {
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *fp = open_memstream(&text, &size);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(SetConstraints(fp, std::string(length, 'n').c_str(), 0), 0);
    std::fclose(fp);
    // 983 bytes make the two-digit margins' lines exactly 1023 bytes long:
    // margins 3 to 9 give 1022-byte lines, 10 to 30 1023-byte lines.
    EXPECT_EQ(size, length == 983 ? 7U * 1022 + 21U * 1023 : 0U) << length;
    std::free(text);
  }
}

}  // namespace
