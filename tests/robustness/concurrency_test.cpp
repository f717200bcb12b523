// concurrency_test.cpp - Four processes at once, each running 100 mixed
// operations on one model (adds and removals of distinct formats, settings
// saves), lose no entry; a reader that reads every data file in a loop
// meanwhile never finds one missing, empty or partial. And two adds of one
// name at once, round after round, always leave exactly one format of that
// name; and deletes and adds of one name end as the outside program last
// heard.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proof_support.h"

namespace {

using namespace proof;

constexpr int kWorkers = 4;
constexpr int kOpsPerWorker = 100;
constexpr int kPresetPerWorker = 25;  // formats each worker removes

std::string PresetName(int worker, int k) {
  return "P" + std::to_string(worker) + "-" + std::to_string(k);
}
std::string AddedName(int worker, int i) {
  return "W" + std::to_string(worker) + "-" + std::to_string(i);
}

// The model: the sample's selection part and custom label, and the formats
// the workers will remove.
ModelFiles StartModel() {
  ModelFiles files = SampleModel();
  for (int w = 0; w < kWorkers; ++w) {
    for (int k = 0; k < kPresetPerWorker; ++k) {
      std::string name = PresetName(w, k);
      // 62 x 29 mm: the workers add 29 x 70 mm formats, whose identifiers
      // (with the clock's digits) can then never equal one of these.
      char id[32];
      std::snprintf(id, sizeof id, "VoL%02zX%02X%03X%01X%04X", name.size(), 62, 29, w, k);
      files = AfterAdd(files, id, name, 62, 29);
    }
  }
  return files;
}

// 'Whole()' - Why a file read by the reader is not a complete version of
// its file, or "".
std::string Whole(const std::string &rel, const std::string &text,
                  const std::string &funcHead) {
  if (text.empty()) return "empty";
  if (text.back() != '\n') return "no line feed at the end";
  std::vector<std::string> bad;
  if (rel == sample::kFunc) {
    if (text.compare(0, funcHead.size(), funcHead) != 0) return "the selection part is cut";
    std::string labels = text.substr(funcHead.size());
    IdSet ids = FuncIds(labels);
    std::size_t lines = 0;
    for (char c : labels) lines += c == '\n';
    if (ids.size() != lines) return "a custom label line is cut";
    return "";
  }
  if (rel == sample::kPaper) PaperIds(text, &bad);
  if (rel == sample::kArea) AreaIds(text, &bad);
  if (!bad.empty()) return "malformed line '" + bad.front() + "'";
  if (rel == sample::kRc) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (text[0] != '[' || lines != 15 || text.find("\nCollate=") == std::string::npos)
      return "not the 15 lines of a settings file";
  }
  return "";
}

TEST(Concurrency, FourProcessesLoseNothingAndReadersSeeWholeFiles) {
  ScratchRoot root;
  const ModelFiles before = StartModel();
  LayModel(root, before);
  const ModelFiles sample = SampleModel();
  const std::string funcHead = sample.func.substr(0, sample.func.find("[CustomTape]\n") + 13);

  std::mutex lock;
  Tally tally;
  std::vector<std::string> saved;  // every Copies value a save wrote
  std::atomic<bool> done{false};
  long adds = 0, removals = 0, saves = 0;

  auto worker = [&](int w) {
    for (int i = 0; i < kOpsPerWorker; ++i) {
      Launch launch;
      std::string what;
      int kind = i % 4;
      std::string copies = std::to_string(1 + (w * kOpsPerWorker + i) % 999);
      if (kind == 0) {
        launch = SettingsRun({"-copy", copies});
        what = "save -copy " + copies;
      } else if (kind == 3) {
        launch = LabelRun({"-d", PresetName(w, i / 4)});
        what = "removal of " + PresetName(w, i / 4);
      } else {
        // A size of its own for every add: an identifier is made from the
        // name's length, the size and the clock, so two adds of one size
        // started in the same microsecond (modulo 65.536 ms) would get the
        // same identifier, which no run can prevent.
        launch = LabelRun({"-n", AddedName(w, i), "-w", std::to_string(20 + w), "-h",
                           std::to_string(30 + i)});
        what = "add of " + AddedName(w, i);
      }
      RunResult o = RunProgram(root.dir(), launch, 120);
      std::lock_guard<std::mutex> hold(lock);
      ++tally.runs;
      (kind == 0 ? saves : kind == 3 ? removals : adds)++;
      if (kind == 0) saved.push_back(copies);
      if (o.status == 0 && o.out.empty() && o.err.empty())
        ++tally.successes;
      else
        tally.Violation(what + ": status " + std::to_string(o.status) + ", stdout '" + o.out +
                        "', stderr '" + o.err + "'");
    }
  };

  // The reader opens and reads every data file, over and over.
  long reads = 0, missing = 0, empty = 0, partial = 0;
  std::vector<std::string> readerFindings;
  std::thread reader([&] {
    while (!done) {
      for (const std::string &rel : kDataFiles) {
        int fd = ::open(root.Path(rel).c_str(), O_RDONLY | O_CLOEXEC);
        ++reads;
        if (fd < 0) {
          ++missing;
          if (readerFindings.size() < 10) readerFindings.push_back(rel + ": missing");
          continue;
        }
        std::string text;
        char buf[65536];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
          text.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        std::string why = Whole(rel, text, funcHead);
        if (why.empty()) continue;
        (text.empty() ? empty : partial)++;
        if (readerFindings.size() < 10) readerFindings.push_back(rel + ": " + why);
      }
    }
  });

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) workers.emplace_back(worker, w);
  for (std::thread &t : workers) t.join();
  done = true;
  reader.join();
  for (const std::string &f : readerFindings) tally.Violation("reader: " + f);
  tally.violations += missing + empty + partial - static_cast<long>(readerFindings.size());

  // Every format added is there once, every format removed is gone, every
  // other format is kept, and the files agree.
  Observed after = Observe(root);
  const ModelFiles &now = after.files;
  std::string inconsistent = Inconsistency(now);
  if (!inconsistent.empty()) tally.Violation("inconsistent: " + inconsistent);
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kOpsPerWorker; ++i) {
      if (i % 4 == 1 || i % 4 == 2) {
        std::string id = IdOfName(now.func, AddedName(w, i));
        if (id.empty() ||
            now.paper.find(id + "/" + AddedName(w, i) + ":") == std::string::npos)
          tally.Violation("lost the add of " + AddedName(w, i));
      }
    }
    for (int k = 0; k < kPresetPerWorker; ++k)
      if (!IdOfName(now.func, PresetName(w, k)).empty())
        tally.Violation("the removal of " + PresetName(w, k) + " was lost");
  }
  if (IdOfName(now.func, kSampleCustomName).empty())
    tally.Violation("lost the sample's own format");
  std::size_t formats = FuncIds(now.func).size();
  if (formats != static_cast<std::size_t>(1 + kWorkers * kOpsPerWorker / 2))
    tally.Violation(std::to_string(formats) + " formats in the function file");
  bool savedValue = false;
  for (const std::string &copies : saved)
    if (now.rc == SetRcValue(sample.rc, "Copies", copies)) savedValue = true;
  if (!savedValue) tally.Violation("the settings file is none of the saved ones: " + now.rc);
  for (const std::string &name : after.leftovers) tally.Violation("left " + name);

  tally.failures = tally.runs - tally.successes;
  char extra[256];
  std::snprintf(
      extra, sizeof extra,
      " (adds %ld, removals %ld, saves %ld; reader: %ld reads, %ld missing, %ld empty, "
      "%ld partial)",
      adds, removals, saves, reads, missing, empty, partial);
  tally.Print("concurrency",
              std::to_string(kWorkers) + " processes x " + std::to_string(kOpsPerWorker) +
                  " operations",
              extra);
  EXPECT_EQ(tally.runs, kWorkers * kOpsPerWorker);
  EXPECT_EQ(tally.violations, 0);
}

// Two adds of one name started together, with an outside program slow
// enough that both runs have asked it before either one writes a file:
// after each round the model holds exactly one format of that name (one of
// the two sizes), every other format, and files that agree.
TEST(Concurrency, TwoAddsOfOneNameAtOnceLeaveOneFormat) {
  constexpr int kRounds = 20;
  ScratchRoot root;
  const ModelFiles before = SampleModel();
  Tally tally;
  for (int round = 0; round < kRounds; ++round) {
    LayModel(root, before);
    root.Write(sample::kCups, "#!/bin/sh\nsleep 0.2\n", 0755);
    const std::string name = "Dup" + std::to_string(round);
    // Two widths, so that the two identifiers always differ.
    Started first = StartProgram(root.dir(), LabelRun({"-n", name, "-w", "29", "-h", "70"}));
    Started second = StartProgram(root.dir(), LabelRun({"-n", name, "-w", "30", "-h", "70"}));
    RunResult outcomes[] = {WaitProgram(first, 60), WaitProgram(second, 60)};
    tally.runs += 2;

    std::string why;
    for (const RunResult &o : outcomes) {
      if (o.status == 0 && o.out.empty() && o.err.empty() && !o.timedOut)
        ++tally.successes;
      else
        why += "a run ended with status " + std::to_string(o.status) + ", stdout '" + o.out +
               "', stderr '" + o.err + "'; ";
    }
    const Observed after = Observe(root);
    const ModelFiles &now = after.files;
    auto count = [](const std::string &text, const std::string &needle) {
      std::size_t n = 0;
      for (std::size_t at = text.find(needle); at != std::string::npos;
           at = text.find(needle, at + 1))
        ++n;
      return n;
    };
    if (count(now.func, "/" + name + "\n") != 1 || count(now.paper, "/" + name + ":") != 1)
      why +=
          std::to_string(count(now.func, "/" + name + "\n")) + " formats named " + name + "; ";
    std::string inconsistent = Inconsistency(now);
    if (!inconsistent.empty()) why += "inconsistent: " + inconsistent + "; ";
    IdSet expected = FuncIds(before.func);
    expected.insert(IdOfName(now.func, name));
    if (!(FuncIds(now.func) == expected)) why += "other formats changed; ";
    for (const std::string &left : after.leftovers) why += "left " + left + "; ";
    if (!why.empty()) tally.Violation("round " + std::to_string(round) + ": " + why);
  }
  tally.failures = tally.runs - tally.successes;
  tally.Print("concurrency", std::to_string(kRounds) + " rounds of two adds of one name");
  EXPECT_EQ(tally.runs, 2 * kRounds);
  EXPECT_EQ(tally.violations, 0);
}

// Deletes and adds of one name, started a little apart, with an outside
// program that is slow to answer deletes: each run tells the program and
// changes the files under the model's lock, so after every round the name
// is in the files if and only if the program's last word for it was an
// add, and then with that add's identifier.
TEST(Concurrency, DeletesAndAddsOfOneNameEndAsTheOutsideProgramLastHeard) {
  constexpr int kRounds = 5;
  const std::string name = "Jar";
  ScratchRoot root;
  const ModelFiles before = SampleModel();
  Tally tally;
  for (int round = 0; round < kRounds; ++round) {
    LayModel(root, before);
    root.Write("cups.log", "");
    root.Write(sample::kCups,
               "#!/bin/sh\necho \"$@\" >> cups.log\ncase \"$3\" in -d) sleep 0.3;; esac\n",
               0755);
    // Deletes and adds in an order of the round's own; each add a width
    // of its own, so that every add's identifier differs.
    std::vector<Launch> launches;
    int expectedCalls = 0;  // a delete tells the program once, an add twice
    for (int k = 0; k < 6; ++k) {
      bool add = (k + round) % 3 != 0;
      expectedCalls += add ? 2 : 1;
      launches.push_back(add ? LabelRun({"-n", name, "-w", std::to_string(20 + k), "-h", "70"})
                             : LabelRun({"-d", name}));
    }
    std::vector<Started> runs;
    for (const Launch &launch : launches) {
      runs.push_back(StartProgram(root.dir(), launch));
      ::usleep(100000);
    }
    std::string why;
    for (const Started &run : runs) {
      RunResult o = WaitProgram(run, 60);
      ++tally.runs;
      bool notFound = o.out == "Not found '" + name + "'\n";
      if (o.status == 0 && (o.out.empty() || notFound) && o.err.empty() && !o.timedOut)
        ++tally.successes;
      else
        why += "a run ended with status " + std::to_string(o.status) + ", stdout '" + o.out +
               "', stderr '" + o.err + "'; ";
    }

    // The program's last word for the name: "-d Jar ..." or "-n Jar ... -specid <id> ...".
    std::string lastWord, lastId;
    std::istringstream log(root.Read("cups.log"));
    int calls = 0;
    for (std::string line; std::getline(log, line); ++calls) {
      std::istringstream words(line);
      std::vector<std::string> args{std::istream_iterator<std::string>(words), {}};
      for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-d" && args[i + 1] == name) lastWord = "delete", lastId.clear();
        if (args[i] == "-n" && args[i + 1] == name) lastWord = "add";
        if (args[i] == "-specid") lastId = args[i + 1];
      }
    }
    if (calls != expectedCalls)
      why += std::to_string(calls) + " calls of the outside program; ";
    const ModelFiles now = Observe(root).files;
    const std::string id = IdOfName(now.func, name);
    if (lastWord == "add" && id != lastId)
      why += "the program last heard the add of " + lastId + ", the files hold '" + id + "'; ";
    if (lastWord != "add" && !id.empty())
      why += "the program last heard a delete, the files hold " + id + "; ";
    if (now.paper.find("/" + name + ":") != now.paper.rfind("/" + name + ":"))
      why += "two paper information lines of " + name + "; ";
    std::string inconsistent = Inconsistency(now);
    if (!inconsistent.empty()) why += "inconsistent: " + inconsistent + "; ";
    if (!why.empty()) tally.Violation("round " + std::to_string(round) + ": " + why);
  }
  tally.failures = tally.runs - tally.successes;
  tally.Print("concurrency", std::to_string(kRounds) +
                                 " rounds of deletes and adds of one name, slow deletes");
  EXPECT_EQ(tally.runs, 6 * kRounds);
  EXPECT_EQ(tally.violations, 0);
}

}  // namespace
