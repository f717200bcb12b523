// proof_support.cpp - The launches of the tools for the proofs, and the
// states and consistency rule of a model's files.

#include "proof_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace proof {

namespace {

// A file that cannot be opened yields "" just as an empty one does, so a caller that must tell the
// two apart has to test for the file first, as ReadModel() does.
std::string ReadWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// 'SplitLines()' - Lines of a text, each with its line feed (the last one
// may lack it).
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The pieces are views into the caller's text, which must outlive them. Joined in order they
  // give the text back unchanged: "a\nb" splits into "a\n" and "b", and an empty text gives no
  // lines.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Stepping one past the line feed keeps it in the piece. It also moves start forward on an
    // empty line, so the loop ends.
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// 'IdAt()' - The identifier starting at pos of a line when it is one: the
// magic, twelve upper-case hexadecimal digits, then the separator sep.
bool IdAt(std::string_view line, std::size_t pos, char sep) {
  // The size test makes sure that the separator at pos + 15 exists: 3 characters of magic, 12
  // digits and 1 separator make 16. A pos beyond the end of the line would make compare() throw,
  // so callers pass 0 or a position that find() returned.
  if (line.compare(pos, 3, "VoL") != 0 || line.size() < pos + 16) return false;
  for (std::size_t i = pos + 3; i < pos + 15; ++i)
    if (!IsUpperHex(line[i])) return false;
  return line[pos + 15] == sep;
}

// 'NameOfLine()' - Name of an "<id>/<name>" line, cut by the recorded
// length; false when the line carries none.
bool NameOfLine(std::string_view line, std::string_view *id, std::string_view *name) {
  std::size_t pos = line.find("VoL");
  if (pos == std::string_view::npos || !IdAt(line, pos, '/')) return false;
  // The first two of the twelve digits hold the name's length in hexadecimal. In
  // "VoL021D04600000/L0:" they are 02, so the name is "L0" and the colon that follows it in a
  // paper information line stays out. The piece is copied into a string because strtol() needs a
  // terminated text.
  long length = std::strtol(std::string(line.substr(pos + 3, 2)).c_str(), nullptr, 16);
  std::size_t end = line.find('\n', pos);
  if (end == std::string_view::npos) end = line.size();
  // IdAt() has found the separator at pos + 15, so end is at least pos + 16 and the subtraction
  // cannot wrap. A recorded length greater than what the line holds is cut to the line.
  std::size_t available = end - (pos + 16);
  *name = line.substr(pos + 16,
                      std::min<std::size_t>(static_cast<std::size_t>(length), available));
  *id = line.substr(pos, 15);
  return true;
}

// The whole name must match, and the first line that carries it wins. The result is "" when no
// line does, which callers use as the test for "the model does not hold this name".
std::string IdOfNameIn(const std::string &text, const std::string &name) {
  for (std::string_view line : SplitLines(text)) {
    std::string_view id, found;
    if (NameOfLine(line, &id, &found) && found == name) return std::string(id);
  }
  return "";
}

// Drops every line that mentions the identifier at any position. The test for an empty identifier
// is needed because find("") succeeds on each line, which would empty the whole text.
std::string Without(const std::string &text, const std::string &id) {
  if (id.empty()) return text;
  std::string out;
  for (std::string_view line : SplitLines(text))
    if (line.find(id) == std::string_view::npos) out += line;
  return out;
}

// Makes sure that whatever is appended next begins a line of its own. An empty text stays empty,
// so no blank line appears at its start.
std::string EndLine(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

}  // namespace

// The proofs' scratch directories live on a memory file system where one is
// at hand (VO_PROOF_TMPDIR, else /dev/shm): the tools sync every file they
// write, and thousands of runs would otherwise wait on the disk. A kill -9
// keeps the page cache, so what the proofs show does not depend on it.
[[maybe_unused]] const bool kScratchPlaced = [] {
  // An empty variable counts as unset. TMPDIR is replaced, even if already set, when the chosen
  // directory exists and can be written; otherwise it keeps its value. This runs as the
  // initialiser of a namespace-scope constant, so no proof has to call it.
  const char *chosen = std::getenv("VO_PROOF_TMPDIR");
  std::string dir = chosen != nullptr && *chosen != '\0' ? chosen : "/dev/shm";
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK) == 0)
    ::setenv("TMPDIR", dir.c_str(), 1);
  return true;
}();

// ---------------------------------------------------------------------------
// Running the tools

const std::string &PrintconfBinaryPath() {
  // A static inside the function is built on first use, so the path is ready even for a caller
  // that runs during another file's static initialisation.
  static const std::string path = VO_TEST_PRINTCONF;
  return path;
}
const std::string &PapertoolBinaryPath() {
  static const std::string path = VO_TEST_PAPERTOOL;
  return path;
}
const std::string &InjectorPath() {
  static const std::string path = VO_FAULT_INJECTOR;
  return path;
}

// The file to execute and argv[0] are separate: the tool runs from its built path but sees
// kSettingsProg as its own name. The caller's options follow the fixed "-P shelf".
Launch SettingsRun(const std::vector<std::string> &args) {
  Launch launch{PrintconfBinaryPath(), {kSettingsProg, "-P", "shelf"}, {}};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  return launch;
}

Launch LabelRun(const std::vector<std::string> &args) {
  Launch launch{PapertoolBinaryPath(), {kLabelProg, "-P", "shelf"}, {}};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  return launch;
}

// Works on its own copy of the launch and adds to its environment. The target is whatever binary
// the launch names at this point, so wrapping the launch in a shell beforehand would make the
// shell the target. With an empty fault.call the library, target and report are still set, but no
// fault is described.
Launch WithInjector(Launch launch, const Fault &fault, const std::string &reportPath) {
  launch.env.push_back("LD_PRELOAD=" + InjectorPath());
  launch.env.push_back("VO_FAULT_TARGET=" + launch.binary);
  launch.env.push_back("VO_FAULT_REPORT=" + reportPath);
  if (!fault.call.empty()) {
    launch.env.push_back("VO_FAULT_CALL=" + fault.call);
    launch.env.push_back("VO_FAULT_NTH=" + std::to_string(fault.nth));
    launch.env.push_back("VO_FAULT_ERRNO=" + std::to_string(fault.error));
    launch.env.push_back(std::string("VO_FAULT_ACTION=") + (fault.kill ? "kill" : "fail"));
  }
  // A sanitized build wants its runtime first among the libraries; the
  // injector must come before it to see the calls.
  const char *asan = std::getenv("ASAN_OPTIONS");
  // Options already in the environment are kept and joined with a colon: "detect_leaks=0" becomes
  // "detect_leaks=0:verify_asan_link_order=0". Without the added option the sanitizer's runtime
  // would refuse to start behind a preloaded library.
  std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
  launch.env.push_back("ASAN_OPTIONS=" + options + "verify_asan_link_order=0");
  return launch;
}

// Reads lines of the form "key value". A report that cannot be opened comes back with present
// still false, which differs from a report with no lines. The file is unlinked after reading, so
// the figures of one run are not taken for those of the next.
Report ReadReport(const std::string &path) {
  Report report;
  std::ifstream in(path);
  if (!in) return report;
  report.present = true;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t space = line.find(' ');
    // The split is at the first space, so a path that itself contains spaces is kept whole. Lines
    // without a space are passed over, and a key that is not one of the three named below is
    // stored as a count.
    if (space == std::string::npos) continue;
    std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "path")
      report.paths.push_back(value);
    else if (key == "injected")
      report.injected = std::atoi(value.c_str());
    else if (key == "readfault")
      report.readFault = value;
    else
      report.counts[key] = std::atol(value.c_str());
  }
  ::unlink(path.c_str());
  return report;
}

const std::vector<std::string> &CallKinds() {
  static const std::vector<std::string> kinds = {"open",   "read", "write",  "fsync", "close",
                                                 "rename", "link", "unlink", "fchmod"};
  return kinds;
}

// ---------------------------------------------------------------------------
// A model's files

ModelFiles SampleModel() {
  // ReadWhole() turns a missing sample into "", so a wrong directory shows up in the expectation
  // below. That expectation does not stop the test: the files are returned either way.
  const std::string dir = std::string(VO_SAMPLE_MODEL_DIR) + "/inf/";
  ModelFiles files{ReadWhole(dir + "voxj252mkfunc"), ReadWhole(dir + "voxj252mkrc"),
                   ReadWhole(dir + "paperinfxj252mk"), ReadWhole(dir + "ImagingArea")};
  EXPECT_NE(files.func.find(kSampleCustomId + "/" + kSampleCustomName + "\n"),
            std::string::npos)
      << "the sample model no longer holds its custom label format";
  return files;
}

ModelFiles SampleModelSelectingCustom() {
  ModelFiles files = SampleModel();
  std::size_t pos = files.rc.find("MediaSize=");
  if (pos == std::string::npos) {
    ADD_FAILURE() << "the sample settings file has no MediaSize line";
    return files;
  }
  // The line feed stays outside the replaced range. If the line is the last one and has none, end
  // is npos and replace() stops at the end of the text.
  std::size_t end = files.rc.find('\n', pos);
  files.rc.replace(pos, end - pos, "MediaSize=" + kSampleCustomId);
  return files;
}

void LayModel(const ScratchRoot &root, const ModelFiles &files, unsigned infMode) {
  // Both directories are emptied first so that nothing an earlier run left is counted against the
  // next one. The mode of the inf directory is set last, because a mode without write permission
  // could block the writes before it.
  for (const std::string &dir : {sample::kInf, std::string("vo-root/xj252mk/lpd")}) {
    for (const std::string &name : root.List(dir)) RemoveTree(root.Path(dir + "/" + name));
  }
  RemoveTree(root.Path(sample::kInf + "/" + kLockFileName));  // a model laid anew has none
  root.MakeModel(sample::kCode);
  root.Write(sample::kFunc, files.func);
  root.Write(sample::kRc, files.rc);
  root.Write(sample::kPaper, files.paper);
  root.Write(sample::kArea, files.area);
  root.Write(sample::kCups, "#!/bin/sh\nexit 0\n", 0755);
  ::chmod(root.Path(sample::kInf).c_str(), infMode);
}

// "<missing>" stands in for a file that is gone. A comparison with an expected state then reports
// a vanished file as a difference, even where the expected text is empty.
ModelFiles ReadModel(const ScratchRoot &root) {
  auto get = [&](const std::string &rel) {
    return root.Exists(rel) ? ReadWhole(root.Path(rel)) : std::string("<missing>");
  };
  return {get(sample::kFunc), get(sample::kRc), get(sample::kPaper), get(sample::kArea)};
}

// Whatever lies in the inf directory and is not one of kDataFiles counts as left over. The result
// holds bare names, the form IsReusableName() expects.
std::vector<std::string> Leftovers(const ScratchRoot &root) {
  std::vector<std::string> names;
  for (const std::string &name : root.List(sample::kInf)) {
    bool data = false;
    for (const std::string &file : kDataFiles)
      if (file == sample::kInf + "/" + name) data = true;
    if (!data) names.push_back(name);
  }
  return names;
}

// These are the names JudgeRerun() tolerates after an interrupted run: a data file "dir/abc" may
// leave "abc.$$$", and the settings file two names more. JudgeFinished() does not consult this
// list and accepts no leftover at all.
bool IsReusableName(const std::string &name) {
  for (const std::string &file : kDataFiles) {
    std::string base = file.substr(file.find_last_of('/') + 1);
    if (name == base + ".$$$") return true;
  }
  if (name == "voxj252mkrc.old") return true;
  return name == ".voxj252mkrc~";
}

// ---------------------------------------------------------------------------
// Operations and their states

Operation SettingsChange(const std::string &title, const std::vector<std::string> &options) {
  Operation op{OpKind::kSettings, title, "", 0, 0, options, SettingsRun(options)};
  return op;
}

Operation AddLabel(const std::string &title, const std::string &name, int width, int height) {
  // The recorded name and size and the command line come from the same arguments, so the judges
  // expect exactly what the run was asked for. The size must have an entry in kSizeLines, or the
  // expected data lines cannot be built.
  Operation op{
      OpKind::kAdd,
      title,
      name,
      width,
      height,
      {},
      LabelRun({"-n", name, "-w", std::to_string(width), "-h", std::to_string(height)})};
  return op;
}

Operation RemoveLabel(const std::string &title, const std::string &name) {
  Operation op{OpKind::kRemove, title, name, 0, 0, {}, LabelRun({"-d", name})};
  return op;
}

// Models a removal as the judges expect it. A name absent from the function file changes nothing;
// one found there but not in the paper information file changes the function file alone.
ModelFiles AfterRemoval(const ModelFiles &files, const std::string &name) {
  std::string funcId = IdOfNameIn(files.func, name);
  if (funcId.empty()) return files;
  // The identifier is looked up again in the paper information file, since the two files may
  // record the same name under different ones. The paper, imaging-area and settings files all go
  // by this second identifier.
  std::string paperId = IdOfNameIn(files.paper, name);
  ModelFiles out = files;
  out.func = Without(files.func, funcId);
  if (paperId.empty()) return out;
  out.paper = Without(files.paper, paperId);
  out.area = Without(files.area, paperId);
  // Each settings line that mentions the removed identifier is replaced as a whole by the 29x90
  // size; the other lines keep their bytes and their order.
  out.rc.clear();
  for (std::string_view line : SplitLines(files.rc))
    out.rc += line.find(paperId) == std::string_view::npos ? line : "MediaSize=29x90\n";
  return out;
}

ModelFiles AfterAdd(const ModelFiles &files, const std::string &id, const std::string &name,
                    int width, int height) {
  // The three files take the new format in different places: directly below the "[CustomTape]"
  // line in the function file, at the end of the other two. The settings file is unchanged. A
  // function file without that heading gets no new line here.
  ModelFiles out = files;
  out.func.clear();
  for (std::string_view line : SplitLines(files.func)) {
    out.func += line;
    if (line.find("[CustomTape]") != std::string_view::npos)
      out.func = EndLine(out.func) + id + "/" + name + "\n";
  }
  // The number texts begin with a tab and end with a line feed, so none is added here. For a 29x70
  // label the paper line is the identifier, "/", the name, ":" and then "\t306\t754\n".
  out.paper = EndLine(files.paper) + id + "/" + name + ":" + PaperNumbers(width, height);
  out.area = EndLine(files.area) + id + ":" + AreaNumbers(width, height);
  return out;
}

namespace {
struct SizeLines {
  int width, height;
  const char *paper, *area;
};
// Worked out by hand from the unit conversions (25.43859649 mm to the
// inch, 300 dots, 72 points, 3 and 6 mm allowances, 4.32 and 8.4 point
// margins).
const SizeLines kSizeLines[] = {
    {29, 70, "\t306\t754\n", "\t4.32\t8.40\t77.76\t189.72\n"},
    {38, 90, "\t412\t990\n", "\t4.32\t8.40\t103.23\t246.33\n"},
    {62, 29, "\t695\t271\n", "\t4.32\t8.40\t171.16\t73.68\n"},
};
// The sizes are a fixed table rather than a calculation, so the expected values do not repeat the
// tools' arithmetic. A new size in a proof needs a new entry; without one the test is marked
// failed and the callers go on with "?".
const SizeLines *FindSize(int width, int height) {
  for (const SizeLines &s : kSizeLines)
    if (s.width == width && s.height == height) return &s;
  ADD_FAILURE() << "no data lines worked out for " << width << "x" << height;
  return nullptr;
}
}  // namespace

std::string PaperNumbers(int width, int height) {
  const SizeLines *s = FindSize(width, height);
  return s != nullptr ? s->paper : "?";
}
std::string AreaNumbers(int width, int height) {
  const SizeLines *s = FindSize(width, height);
  return s != nullptr ? s->area : "?";
}

namespace {
// 'IdKey()' - The number the twelve digits of an identifier spell; ~0 for a
// text that is no identifier.
std::uint64_t IdKey(std::string_view id) {
  // Twelve hexadecimal digits fill 48 bits, so no real identifier can give ~0 and the marker
  // cannot be mistaken for one.
  if (id.size() != 15 || id.substr(0, 3) != "VoL") return ~0ULL;
  std::uint64_t key = 0;
  for (char c : id.substr(3)) {
    if (!IsUpperHex(c)) return ~0ULL;
    // Digits sort before letters in ASCII, so the comparison with '9' tells the two ranges apart
    // once IsUpperHex() has passed the character. "VoL00000000001F" gives 1 * 16 + 15 = 31.
    key = key * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  return key;
}
}  // namespace

// Appends without sorting or looking for duplicates, which keeps filling a set from a very long
// file cheap. The members that read the set call Settle() first, so the sort is done once for many
// additions.
void IdSet::emplace(std::string_view id) {
  keys_.push_back(IdKey(id));
  settled_ = false;
}

// The binary search needs the settled order, and removing one element keeps it, so settled_ may
// stay true. As duplicates are already gone, one removal is enough. An identifier the set does not
// hold, including the "" of a name that was not found, is ignored.
void IdSet::erase(const std::string &id) {
  Settle();
  auto at = std::lower_bound(keys_.begin(), keys_.end(), IdKey(id));
  if (at != keys_.end() && *at == IdKey(id)) keys_.erase(at);
}

std::size_t IdSet::count(const std::string &id) const {
  Settle();
  return std::binary_search(keys_.begin(), keys_.end(), IdKey(id)) ? 1 : 0;
}

// Duplicates count until they are settled away: after the same identifier was added twice, keys_
// has two elements but the size is 1.
std::size_t IdSet::size() const {
  Settle();
  return keys_.size();
}

namespace {
std::vector<std::string> IdTexts(const std::vector<std::uint64_t> &keys) {
  std::vector<std::string> ids;
  for (std::uint64_t key : keys) {
    char text[32];
    // The reverse of IdKey(): padding to twelve digits restores the leading zeros, so 31 becomes
    // "VoL00000000001F" again. Even ~0, with sixteen digits, fits in the buffer.
    std::snprintf(text, sizeof text, "VoL%012llX", static_cast<unsigned long long>(key));
    ids.push_back(text);
  }
  return ids;
}
}  // namespace

std::vector<std::string> IdSet::List() const {
  Settle();
  return IdTexts(keys_);
}

// Gives what this set holds and the other lacks, so the direction matters: {1, 2, 3}.Missing({2})
// is 1 and 3, while the reverse is empty. set_difference() needs both sides sorted, hence the two
// calls of Settle().
std::vector<std::string> IdSet::Missing(const IdSet &other) const {
  Settle();
  other.Settle();
  std::vector<std::uint64_t> keys;
  std::set_difference(keys_.begin(), keys_.end(), other.keys_.begin(), other.keys_.end(),
                      std::back_inserter(keys));
  return IdTexts(keys);
}

// Once both sides are settled, equal sets have equal vectors, whatever the order or number of
// their additions.
bool IdSet::operator==(const IdSet &other) const {
  Settle();
  other.Settle();
  return keys_ == other.keys_;
}

// Sorting must come first, because unique() drops only neighbouring duplicates. The set's contents
// stay the same but its storage changes, even through a const object, so threads that share an
// unsettled set need a lock of their own.
void IdSet::Settle() const {
  if (settled_) return;
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  settled_ = true;
}

// Lines that carry no identifier with a name, such as headings, are passed over without complaint.
// A line given twice counts once, which is why JudgeRerun() counts the added name separately.
IdSet FuncIds(const std::string &func) {
  IdSet ids;
  for (std::string_view line : SplitLines(func)) {
    std::string_view id, name;
    if (NameOfLine(line, &id, &name)) ids.emplace(id);
  }
  return ids;
}

namespace {
// Stricter than FuncIds(): the identifier must open the line and the line must end with a line
// feed. A last line cut short by an interrupted write therefore goes to bad, or is dropped when
// the caller passes nullptr.
IdSet LineIds(const std::string &text, char sep, std::vector<std::string> *bad) {
  IdSet ids;
  for (std::string_view line : SplitLines(text)) {
    if (IdAt(line, 0, sep) && line.back() == '\n')
      ids.emplace(line.substr(0, 15));
    else if (bad != nullptr)
      bad->emplace_back(line);
  }
  return ids;
}
}  // namespace

IdSet PaperIds(const std::string &paper, std::vector<std::string> *bad) {
  return LineIds(paper, '/', bad);
}
IdSet AreaIds(const std::string &area, std::vector<std::string> *bad) {
  return LineIds(area, ':', bad);
}

std::string IdOfName(const std::string &func, const std::string &name) {
  return IdOfNameIn(func, name);
}

std::vector<std::string> NewIds(const std::string &before, const std::string &after) {
  IdSet old = FuncIds(before);
  return FuncIds(after).Missing(old);
}

// The function file is the reference: its identifiers must be exactly those of the paper
// information and imaging-area files. A damaged line can be reported twice, once as malformed and
// once as a missing identifier. The settings file is not examined, and "" means consistent.
std::string Inconsistency(const ModelFiles &files) {
  std::vector<std::string> bad;
  IdSet func = FuncIds(files.func);
  IdSet paper = PaperIds(files.paper, &bad);
  IdSet area = AreaIds(files.area, &bad);
  std::string what;
  for (const std::string &line : bad) what += "malformed line '" + line + "'; ";
  for (const std::string &id : func.Missing(paper))
    what += id + " has no paper information line; ";
  for (const std::string &id : func.Missing(area)) what += id + " has no imaging-area line; ";
  for (const std::string &id : paper.Missing(func))
    what += "orphan paper information line " + id + "; ";
  for (const std::string &id : area.Missing(func))
    what += "orphan imaging-area line " + id + "; ";
  return what;
}

std::string Describe(const std::string &what, const std::string &expected,
                     const std::string &actual) {
  // Finds the first differing byte. When one text is the beginning of the other, this is the
  // length of the shorter, and that side is shown as "<end>".
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  auto lineAt = [](const std::string &text, std::size_t pos) {
    if (pos >= text.size()) return std::string("<end>");
    // The search for the start of the line begins one byte before pos, so a difference on a line
    // feed shows the line it ends. In "ab\ncd", position 2 gives "ab" and position 3 gives "cd".
    // At most 80 characters are shown.
    std::size_t start = text.rfind('\n', pos == 0 ? 0 : pos - 1);
    start = (start == std::string::npos || pos == 0) ? 0 : start + 1;
    std::size_t end = text.find('\n', pos);
    return text.substr(start, std::min<std::size_t>(
                                  end == std::string::npos ? text.size() : end, start + 80) -
                                  start);
  };
  std::ostringstream ss;
  ss << what << " differs at byte " << at << " (expected " << expected.size()
     << " bytes, found " << actual.size() << "): expected '" << lineAt(expected, at)
     << "', found '" << lineAt(actual, at) << "'";
  return ss.str();
}

// ---------------------------------------------------------------------------
// Judging what a run left

Observed Observe(const ScratchRoot &root) {
  // The contents, modes and leftovers are read one after the other, not as one snapshot, so the
  // run being judged must have ended.
  Observed seen;
  seen.files = ReadModel(root);
  for (const std::string &file : kDataFiles) seen.modes[file] = root.Mode(file);
  seen.leftovers = Leftovers(root);
  return seen;
}

// Comparing with the equals sign included keeps "Media" from matching "MediaSize=". Each line with
// the key is replaced, and a key that is absent is not added.
std::string SetRcValue(const std::string &rc, const std::string &key,
                       const std::string &value) {
  std::string out;
  for (std::string_view line : SplitLines(rc)) {
    if (line.compare(0, key.size() + 1, key + "=") == 0)
      out += key + "=" + value + "\n";
    else
      out += line;
  }
  return out;
}

namespace {

std::string Join(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// 'FilesDiffer()' - "" when the files are equal, else where they differ.
std::string FilesDiffer(const ModelFiles &expected, const ModelFiles &actual) {
  std::string what;
  if (expected.func != actual.func)
    what += Describe("function file", expected.func, actual.func) + "; ";
  if (expected.rc != actual.rc)
    what += Describe("settings file", expected.rc, actual.rc) + "; ";
  if (expected.paper != actual.paper)
    what += Describe("paper information file", expected.paper, actual.paper) + "; ";
  if (expected.area != actual.area)
    what += Describe("imaging-area file", expected.area, actual.area) + "; ";
  return what;
}

// 'ModesDiffer()' - A changed file was rewritten and has mode 0666; an
// unchanged one keeps the 0644 it was laid out with, unless the operation
// rewrites it whatever it holds (a removal rewrites the settings file even
// when no line of it names the format), which gives 0666. A settings save
// that succeeded always rewrites the settings file, even with the same
// content.
std::string ModesDiffer(const Observed &seen, const ModelFiles &before, const Operation &op,
                        bool bSucceeded) {
  std::string what;
  // Both arrays must keep the order of kDataFiles, because the loop uses one index for the old
  // text, the new text and the file's path.
  const std::string *was[] = {&before.func, &before.rc, &before.paper, &before.area};
  const std::string *now[] = {&seen.files.func, &seen.files.rc, &seen.files.paper,
                              &seen.files.area};
  // An add of a name the model already holds includes a removal, so it gets the same allowance for
  // the settings file.
  const bool removes = op.kind == OpKind::kRemove || !IdOfName(before.func, op.label).empty();
  for (std::size_t i = 0; i < kDataFiles.size(); ++i) {
    int expected = *was[i] == *now[i] ? 0644 : 0666;
    if (op.kind == OpKind::kSettings && bSucceeded && kDataFiles[i] == sample::kRc)
      expected = 0666;
    int mode = seen.modes.at(kDataFiles[i]);
    // Allows either mode for a settings file whose content did not change when the operation
    // includes a removal: 0644 if it was left alone, 0666 if it was rewritten with the same bytes.
    // A settings change gets no such allowance.
    bool rewrittenAlike = *was[i] == *now[i] && mode == 0666 && kDataFiles[i] == sample::kRc &&
                          op.kind != OpKind::kSettings && removes;
    if (mode != expected && !rewrittenAlike) {
      char text[128];
      std::snprintf(text, sizeof text, "%s has mode %o, not %o; ", kDataFiles[i].c_str(), mode,
                    expected);
      what += text;
    }
  }
  return what;
}

std::string RunText(const RunResult &o) {
  std::string text = "status " + std::to_string(o.status);
  if (o.timedOut) text += " (killed: no end within the time limit)";
  text += ", stdout '" + o.out + "', stderr '" + o.err + "'";
  return text;
}

// The state after the added format: the new identifier is read from the
// function file.
bool AddedState(const Operation &op, const ModelFiles &base, const ModelFiles &after,
                ModelFiles *expected, std::string *why) {
  // The tool chooses the identifier, so it is found by comparison rather than predicted. Comparing
  // with base, the state after any removal, means that a replacement reusing the old identifier
  // still counts as new. None or more than one is an error.
  std::vector<std::string> ids = NewIds(base.func, after.func);
  if (ids.size() != 1) {
    *why = std::to_string(ids.size()) + " new identifiers in the function file";
    return false;
  }
  *expected = AfterAdd(base, ids[0], op.label, op.width, op.height);
  return true;
}

Verdict Violation(const std::string &why) { return {Verdict::kViolation, why}; }

}  // namespace

Verdict JudgeFinished(const Operation &op, const ModelFiles &before, const Observed &after,
                      const RunResult &o, int error, const std::string &newRc) {
  // A run that was killed for time, or that left a file behind, is a violation whatever its status
  // and contents, so both tests come before the rules for each operation.
  if (o.timedOut) return Violation(RunText(o));
  if (!after.leftovers.empty())
    return Violation("left " + Join(after.leftovers) + "; " + RunText(o));

  // Modes are compared once the contents agree, since the expected mode depends on whether each
  // file changed. A failure is checked as strictly as a success, against the state before the run.
  auto expectState = [&](const ModelFiles &expected, Verdict::Kind kind) {
    std::string why = FilesDiffer(expected, after.files);
    if (why.empty()) why = ModesDiffer(after, before, op, kind == Verdict::kSuccess);
    return why.empty() ? Verdict{kind, ""} : Violation(why + RunText(o));
  };
  // Without an injected error the placeholder takes the place of the system's text, so an exit
  // that reports a system error does not match and is judged a violation.
  const std::string errorLine = error != 0 ? ErrorText(error) + "\n" : "<no error injected>";
  // A lock file that cannot be made is a refusal that changes nothing.
  const std::string lockFile = sample::kInf + "/" + kLockFileName;
  const std::string lockWhy =
      "cannot lock the model: " + (error != 0 ? ErrorText(error) : "<no error injected>");
  const std::string lockFailure = lockFile + ": " + lockWhy;

  switch (op.kind) {
    case OpKind::kSettings: {
      if (o.status == 0 && o.out.empty() && o.err.empty()) {
        ModelFiles expected = before;
        expected.rc = newRc;
        return expectState(expected, Verdict::kSuccess);
      }
      // A failed settings change must name one of the files it works with, and the whole of stderr
      // must match. Further output, another file or a status other than 1 makes it a violation.
      bool named = false;
      for (const std::string &path : {sample::kRc, sample::kRc + ".old", sample::kFunc})
        if (o.err == "Error: " + path + " :cannot open file !!\n") named = true;
      if (o.err == "Error: " + lockFile + " :" + lockWhy + " !!\n") named = true;
      if (o.status == 1 && named && o.out.empty())
        return expectState(before, Verdict::kFailure);
      return Violation("unexpected outcome: " + RunText(o));
    }
    case OpKind::kAdd: {
      if (o.status == 0 && o.out.empty() && o.err.empty()) {
        // An add of a name the model holds removes the old format first.
        ModelFiles base =
            IdOfName(before.func, op.label).empty() ? before : AfterRemoval(before, op.label);
        ModelFiles expected;
        std::string why;
        if (!AddedState(op, base, after.files, &expected, &why))
          return Violation(why + "; " + RunText(o));
        return expectState(expected, Verdict::kSuccess);
      }
      // A failed add changes no file, even when the model held a format of
      // that name: its removal and the addition are made together or not at
      // all.
      if (o.status == 255 && o.err.empty() &&
          (o.out.empty() || o.out == errorLine || o.out == lockFailure + "\n"))
        return expectState(before, Verdict::kFailure);
      return Violation("unexpected outcome: " + RunText(o));
    }
    case OpKind::kRemove: {
      if (o.status == 0 && o.out.empty() && o.err.empty())
        return expectState(AfterRemoval(before, op.label), Verdict::kSuccess);
      // A failed removal must print its reason on stdout. A failed add may also stay silent, so
      // the two conditions are not interchangeable.
      if (o.status == 255 && o.err.empty() && (o.out == errorLine || o.out == lockFailure + "\n"))
        return expectState(before, Verdict::kFailure);
      return Violation("unexpected outcome: " + RunText(o));
    }
  }
  return Violation("no rule for this operation");
}

std::string JudgeInterrupted(const Operation &op, const ModelFiles &before,
                             const ModelFiles &after, const std::string &newRc) {
  // The states each file may hold.
  std::vector<ModelFiles> states = {before};
  if (op.kind == OpKind::kSettings) {
    ModelFiles saved = before;
    saved.rc = newRc;
    states.push_back(saved);
  } else {
    // For a replacement each file may hold one of three states: the old one, the one after the
    // removal, and the one after the addition. The last is built on base, not on before.
    ModelFiles base = before;
    if (!IdOfName(before.func, op.label).empty()) {
      base = AfterRemoval(before, op.label);
      states.push_back(base);
    }
    if (op.kind == OpKind::kAdd) {
      // The new identifier, from whichever file already holds it.
      std::vector<std::string> ids = NewIds(base.func, after.func);
      // An interrupted run may have reached only some of the files, so the new identifier is
      // sought in the function file, then the paper information file, then the imaging-area file.
      // If none holds one, no added state is allowed. Malformed lines are not collected here; they
      // show up in the comparison below.
      IdSet oldPaper = PaperIds(base.paper, nullptr), oldArea = AreaIds(base.area, nullptr);
      if (ids.empty()) ids = PaperIds(after.paper, nullptr).Missing(oldPaper);
      if (ids.empty()) ids = AreaIds(after.area, nullptr).Missing(oldArea);
      if (ids.size() > 1) return std::to_string(ids.size()) + " new identifiers";
      if (ids.size() == 1)
        states.push_back(AfterAdd(base, ids[0], op.label, op.width, op.height));
    }
  }

  std::string what;
  // Each file is judged by itself, so a new function file beside an old paper information file
  // passes: an interruption may fall between two files. What fails is a file whose content matches
  // none of the states, such as one half written.
  auto check = [&](const char *name, std::string ModelFiles::*file) {
    for (const ModelFiles &state : states)
      if (state.*file == after.*file) return;
    what += Describe(std::string(name) + " (neither old nor new)", before.*file, after.*file) +
            "; ";
  };
  check("function file", &ModelFiles::func);
  check("settings file", &ModelFiles::rc);
  check("paper information file", &ModelFiles::paper);
  check("imaging-area file", &ModelFiles::area);
  return what;
}

std::string JudgeRerun(const Operation &op, const ModelFiles &before, const Observed &after,
                       const RunResult &o, const std::string &newRc) {
  std::string what;
  // The interrupted removal may have finished its work before it was stopped. The rerun then finds
  // no such format, and this message counts as a good end.
  bool notFound = op.kind == OpKind::kRemove && o.out == "Not found '" + op.label + "'\n";
  if (o.status != 0 || o.timedOut || !o.err.empty() || !(o.out.empty() || notFound))
    what += "rerun: " + RunText(o) + "; ";
  std::string inconsistent = Inconsistency(after.files);
  if (!inconsistent.empty()) what += "inconsistent after the rerun: " + inconsistent;
  for (const std::string &name : after.leftovers)
    if (!IsReusableName(name)) what += "left " + name + ", which no later run removes; ";

  const ModelFiles &now = after.files;
  // The expectation starts from the identifiers before the interrupted run, not from what it left,
  // so a format lost in the interruption is noticed even if the rerun succeeds.
  IdSet expectedIds = FuncIds(before.func);
  std::string oldId = IdOfName(before.func, op.label);
  switch (op.kind) {
    case OpKind::kSettings:
      if (now.rc != newRc)
        what += Describe("settings file after the rerun", newRc, now.rc) + "; ";
      break;
    case OpKind::kAdd: {
      // The old format of that name, if there was one, must be gone. With an empty oldId this
      // removes nothing, and the new identifier, read back from the function file, joins the
      // expected ones below.
      expectedIds.erase(oldId);
      std::string id = IdOfName(now.func, op.label);
      if (id.empty()) {
        what += "the added format is not in the function file; ";
        break;
      }
      expectedIds.insert(id);
      // Both expected lines include their closing line feed, so a line cut short or with further
      // text behind the numbers is not accepted.
      std::string paperLine = id + "/" + op.label + ":" + PaperNumbers(op.width, op.height);
      std::string areaLine = id + ":" + AreaNumbers(op.width, op.height);
      if (now.paper.find(paperLine) == std::string::npos)
        what += "no paper information line for the added format; ";
      if (now.area.find(areaLine) == std::string::npos)
        what += "no imaging-area line for the added format; ";
      break;
    }
    case OpKind::kRemove:
      expectedIds.erase(oldId);
      // The name is sought in the paper information file as well, because a removal that was cut
      // off could leave it there after the function file has lost it.
      if (!IdOfName(now.func, op.label).empty() || !IdOfName(now.paper, op.label).empty())
        what += "the removed format is still there; ";
      break;
  }
  // Every other format is still there, under its own name, exactly once.
  IdSet ids = FuncIds(now.func);
  // Compares in both directions, so the message tells formats that disappeared from formats that
  // nobody asked for.
  if (!(ids == expectedIds)) {
    std::vector<std::string> lost = expectedIds.Missing(ids), extra = ids.Missing(expectedIds);
    what += "formats lost: " + Join(lost) + "; formats not expected: " + Join(extra) + "; ";
  }
  if (op.kind == OpKind::kAdd) {
    std::size_t count = 0;
    // The slash and the line feed around the name make the match exact: "L1" is not found in
    // "/L10\n". This catches a line written twice, which the set of identifiers cannot show.
    for (std::size_t pos = now.func.find("/" + op.label + "\n"); pos != std::string::npos;
         pos = now.func.find("/" + op.label + "\n", pos + 1))
      ++count;
    if (count != 1) what += "the name is listed " + std::to_string(count) + " times; ";
  }
  return what;
}

// ---------------------------------------------------------------------------
// Figures

void Tally::Violation(const std::string &what) {
  // The count goes on without limit while the texts stop at 40, so a proof that fails in each of
  // thousands of runs still prints a readable report.
  ++violations;
  if (details.size() < 40) details.push_back(what);
}

void Tally::Print(const std::string &proof, const std::string &subject,
                  const std::string &extra) const {
  std::printf("[%s] %s: runs %ld, successes %ld, failures %ld, violations %ld%s\n",
              proof.c_str(), subject.c_str(), runs, successes, failures, violations,
              extra.c_str());
  PrintDetails();
}

void Tally::PrintDetails() const {
  for (const std::string &d : details) std::printf("    violation: %s\n", d.c_str());
  // With 45 violations and 40 texts kept, this prints "and 5 more".
  if (violations > static_cast<long>(details.size()))
    std::printf("    ... and %ld more\n", violations - static_cast<long>(details.size()));
  // When stdout goes to a pipe or a file it is buffered, so flushing hands the figures over now
  // instead of at the end of the test program.
  std::fflush(stdout);
}

// Returning a std::string copies the text, which matters because a later call of strerror() may
// overwrite its buffer. The judges compare this text with what the tool printed, so both processes
// must use the same language for system messages.
std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace proof
