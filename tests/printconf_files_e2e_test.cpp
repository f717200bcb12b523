// printconf_files_e2e_test.cpp - End-to-end runs of the settings tool: the
// settings file's load and save, its backup, and files that cannot be read
// or replaced (see printconf_e2e.h).

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printconf_e2e.h"

namespace {

using namespace printconf_e2e;

const std::string kBadHeader = "Error: invalid printer name at rc-file !!\n";

// ---------------------------------------------------------------------------
// Settings file load and save

// Values are loaded without the model's ranges or enable flags and written
// back as loaded; a value that is no item leaves the earlier one.
TEST_F(PrintconfTest, LoadedValuesAreTakenUncheckedAndWrittenBack) {
  LayOut(kBaseFunc,
         "# comment line\n"
         "   \n"
         "[ my shelf ]\n"
         "Copies = 300\n"
         "CutLabel=99999\n"
         "Brightness=3x\n"
         "Contrast=\n"
         "Feed=-4\n"
         "Halftone=DITHER\n"
         "Halftone=dither\n"
         "Quality\n"
         "MediaSize=38x90\n"
         "Language=canada\n"
         "=ON\n"
         "Bogus=1\n"
         "\t# indented comment\n"
         "Collate=ON\n"
         "Collate=on\n");
  RunResult r = RunShelf({"-cutend", "ON"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  RcValues want;
  want.copies = "300";
  want.cutLabel = "-31073";  // the low 16 bits of 99999
  want.cutAtEnd = "ON";
  want.brightness = "3";
  want.feed = "-4";
  want.halftone = "DITHER";
  want.media = "38x90";
  want.collate = "ON";
  EXPECT_EQ(root.Read(kRc), want.Text("myshelf"));
}

TEST_F(PrintconfTest, SectionNameIsKeptOrTakenFromTheModel) {
  const std::string name31(31, 's');
  struct Case {
    std::string rc, section;
    RcValues values;
  };
  RcValues copies4;
  copies4.copies = "4";
  RcValues crlf;  // the returns stay: Copies still reads, the rest is no item
  crlf.copies = "4";
  crlf.media = "62x29";
  const std::vector<Case> cases = {
      {"", kCode, {}},
      {"# nothing but a comment\n\n", kCode, {}},
      {"[shelf]\n", "shelf", {}},
      {"[ my  shelf\t]\n", "myshelf", {}},
      {"[abc\nCopies=4\n", "abc", copies4},
      {"[abc]xyz\nCopies=4\n", "abc", copies4},
      {"[" + name31 + "]\n", name31, {}},
      {"[shelf]\r\nCopies=4\r\nHalftone=DITHER\r\nMediaSize=29x90\r\n", "shelf", crlf},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rc);
    ScratchRoot fresh;
    fresh.MakeModel(kCode);
    fresh.Write(kFunc, kBaseFunc);
    fresh.Write(kRc, c.rc);
    RunResult r = fresh.Run(PrintconfBinary(), {kProg, "-P", "shelf", "-rcfile", kRc});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fresh.Read(kRc), c.values.Text(c.section));
  }
}

TEST_F(PrintconfTest, MalformedSettingsFileIsRefusedWithoutListingOrWriting) {
  const std::vector<std::string> cases = {
      "Copies=2\n[shelf]\n",           // setting before the header
      "[shelf]\nCopies=2\n[other]\n",  // second header
      "[" + std::string(32, 's') + "]\n",
      "[\n",
      "[]\n",
      "\r\n[shelf]\n",  // a return alone is not a blank line
  };
  for (const std::string &rc : cases) {
    SCOPED_TRACE(rc);
    ScratchRoot fresh;
    fresh.MakeModel(kCode);
    fresh.Write(kFunc, kBaseFunc);
    fresh.Write(kRc, rc);
    for (const std::vector<std::string> &pairs :
         {std::vector<std::string>{}, std::vector<std::string>{"-copy", "3"}}) {
      RunResult r = fresh.Run(PrintconfBinary(), [&] {
        std::vector<std::string> argv = {kProg, "-P", "shelf"};
        argv.insert(argv.end(), pairs.begin(), pairs.end());
        return argv;
      }());
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, kBadHeader);
      EXPECT_EQ(r.status, 5);
      EXPECT_EQ(fresh.Read(kRc), rc);
      EXPECT_EQ(fresh.List(kInf), (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc"}));
    }
  }
}

TEST_F(PrintconfTest, LastRcfileWinsAndOnlyThatFileIsWritten) {
  LayOut(kBaseFunc, kBaseRc);
  root.Write("elsewhere/b.rc", kBaseRc);
  RunResult r = RunShelf({"-rcfile", "a.rc", "-rcfile", "elsewhere/b.rc", "-copy", "2"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(root.Read("elsewhere/b.rc"), BaseValues().Text("shelf"));
  EXPECT_EQ(root.Mode("elsewhere/b.rc"), 0644);  // a file named with -rcfile keeps its mode
  EXPECT_EQ(root.List("elsewhere"), std::vector<std::string>{"b.rc"});
  EXPECT_FALSE(root.Exists("a.rc"));
  EXPECT_EQ(root.Read(kRc), kBaseRc);

  // "-rcfile" as the printer name is no option: the model's own file is used.
  r = RunAs(kProg, {"-P", "-rcfile", "-copy", "3"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  RcValues want = BaseValues();
  want.copies = "3";
  EXPECT_EQ(root.Read(kRc), want.Text("shelf"));
}

// A settings file named with -rcfile keeps its own mode when it is rewritten,
// so that a private one never becomes world-writable; the model's own
// settings file, named or not, gets the data file mode 0666.
TEST_F(PrintconfTest, NamedSettingsFileKeepsItsModeTheModelsOwnGetsTheDataFileMode) {
  struct Case {
    std::string rcfile;  // the -rcfile value, or "" for the model's own file
    std::string file;    // the file that is rewritten
    unsigned before;
    int after;
  };
  const std::vector<Case> cases = {
      {"private.rc", "private.rc", 0600, 0600},
      {"elsewhere/group.rc", "elsewhere/group.rc", 0640, 0640},
      {"", kRc, 0600, 0666},
      {kRc, kRc, 0600, 0666},
      // The model's own file however the path spells it (known by identity).
      {"vo-root//xj252mk/inf/voxj252mkrc", kRc, 0640, 0666},
      {"vo-root/xj252mk/../xj252mk/inf/./voxj252mkrc", kRc, 0640, 0666},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    LayOut(kBaseFunc, kBaseRc);
    root.Write(c.file, kBaseRc, c.before);
    std::vector<std::string> pairs = {"-copy", "4"};
    if (!c.rcfile.empty()) pairs.insert(pairs.begin(), {"-rcfile", c.rcfile});
    RunResult r = RunShelf(pairs);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    RcValues want = BaseValues();
    want.copies = "4";
    EXPECT_EQ(root.Read(c.file), want.Text("shelf"));
    EXPECT_EQ(root.Mode(c.file), c.after);
  }
}

// A directory standing at the backup path stops the save before anything is
// changed.
TEST_F(PrintconfTest, FailedBackupLeavesTheSettingsFileIntact) {
  LayOut(kBaseFunc, kBaseRc);
  root.Write(kRc + ".old/keep", "");
  RunResult r = RunShelf({"-copy", "3"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: " + kRc + ".old :cannot open file !!\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(root.Read(kRc), kBaseRc);
  EXPECT_EQ(root.Mode(kRc), 0644);
  EXPECT_EQ(root.List(kInf),
            (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc", "voxj252mkrc.old"}));
  EXPECT_EQ(root.List(kRc + ".old"), std::vector<std::string>{"keep"});
}

// A settings file that cannot be replaced (immutable) is named by its
// ".old" path, as for every other failure to move it aside, and stays as
// it was.
TEST_F(PrintconfTest, ImmutableSettingsFileIsNamedByItsBackupPath) {
  LayOut(kBaseFunc, kBaseRc);
  auto setImmutable = [this](bool on) {
    int fd = ::open(root.Path(kRc).c_str(), O_RDONLY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return done;
  };
  if (!setImmutable(true)) GTEST_SKIP() << "cannot make a file immutable here";
  RunResult r = RunShelf({"-copy", "3"});
  ASSERT_TRUE(setImmutable(false));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: " + kRc + ".old :cannot open file !!\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(root.Read(kRc), kBaseRc);
  EXPECT_EQ(root.List(kInf), (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc"}));
}

// Every settings file whose ".old" name still fits the 255-byte limit on a
// file name is saved; the temporary file's name does not depend on it.
TEST_F(PrintconfTest, SettingsFileNamesUpTo251BytesAreSaved) {
  LayOut(kBaseFunc, kBaseRc);
  for (std::size_t length = 248; length <= 252; ++length) {
    SCOPED_TRACE(length);
    const std::string name(length, 'r');
    root.Write(name, kBaseRc);
    RunResult r = RunShelf({"-rcfile", root.Path(name), "-copy", "3"});
    RcValues want = BaseValues();
    want.copies = "3";
    if (length <= 251) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(root.Read(name), want.Text("shelf"));
    } else {
      EXPECT_EQ(r.err, "Error: " + root.Path(name) + ".old :cannot open file !!\n");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(root.Read(name), kBaseRc);
    }
    ASSERT_EQ(std::remove(root.Path(name).c_str()), 0);
  }
  // Nothing was left beside the files.
  EXPECT_EQ(root.List(""), (std::vector<std::string>{"vo-root"}));
}

// A settings or function file that exists but cannot be read is error 1
// naming it, and nothing is written: a failed read is no end of file.
// Anything but a regular file is refused before it is opened, so that a
// device is never replaced and a FIFO never blocks the run. (Reading
// /proc/self/mem from its start fails with EIO.)
TEST_F(PrintconfTest, UnreadableOrSpecialFilesAreRefusedWithoutWriting) {
  LayOut(kBaseFunc, kBaseRc);
  ASSERT_EQ(::mkfifo(root.Path("fifo").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir(root.Path("dir").c_str(), 0755), 0);
  const std::string dir = root.Path("dir");
  const std::string fifo = root.Path("fifo");
  // Devices of the test's own, so that a fault can only replace these.
  const std::string null = root.Path("null"), zero = root.Path("zero");
  if (!root.MakeCharDevice("null", 1, 3) || !root.MakeCharDevice("zero", 1, 5))
    GTEST_SKIP() << "cannot make device nodes (not root?)";
  struct Case {
    std::string rcfile;    // the -rcfile value, or "" for the model's own file
    std::string funcLink;  // what the function file is made a link to, or ""
    std::string subject;   // the file the message names
  } const cases[] = {
      {"/proc/self/mem", "", "/proc/self/mem"},
      {null, "", null},
      {fifo, "", fifo},
      {dir, "", dir},
      {"", "/proc/self/mem", kFunc},
      {"", zero, kFunc},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rcfile + c.funcLink);
    root.Write(kFunc, kBaseFunc);
    if (!c.funcLink.empty()) {
      ASSERT_EQ(std::remove(root.Path(kFunc).c_str()), 0);
      ASSERT_EQ(::symlink(c.funcLink.c_str(), root.Path(kFunc).c_str()), 0);
    }
    const auto before = Snapshot(kInf);
    for (const std::vector<std::string> &pairs :
         {std::vector<std::string>{"-copy", "3"}, std::vector<std::string>{}}) {
      std::vector<std::string> args = pairs;
      if (!c.rcfile.empty()) args.insert(args.begin(), {"-rcfile", c.rcfile});
      RunResult r = RunShelf(args);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error: " + c.subject + " :cannot open file !!\n");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(Snapshot(kInf), before);
    }
    ASSERT_EQ(std::remove(root.Path(kFunc).c_str()), 0);
  }
  struct stat st {};
  ASSERT_EQ(::lstat(null.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(root.List(""),
            (std::vector<std::string>{"dir", "fifo", "null", "vo-root", "zero"}));
}

// A symbolic link planted at the ".old" name is replaced, never written
// through.
TEST_F(PrintconfTest, PlantedLinkAtTheBackupIsNeverFollowed) {
  LayOut(kBaseFunc, kBaseRc);
  ASSERT_EQ(::chmod(root.Path(kInf).c_str(), 0777), 0);
  root.Write("victim", "precious\n", 0600);
  ASSERT_EQ(::symlink(root.Path("victim").c_str(), root.Path(kRc + ".old").c_str()), 0);
  RunResult r = RunShelf({"-copy", "3"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  RcValues want = BaseValues();
  want.copies = "3";
  EXPECT_EQ(root.Read(kRc), want.Text("shelf"));
  EXPECT_EQ(root.Read("victim"), "precious\n");
  EXPECT_EQ(root.Mode("victim"), 0600);
  EXPECT_EQ(root.List(kInf), (std::vector<std::string>{"voxj252mkfunc", "voxj252mkrc"}));
}

}  // namespace
