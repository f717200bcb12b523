// proof_support.h - What the robustness proofs share: the launches of the
// tools (with the fault injector), the states a model's files may be in
// before and after each operation, and the model's consistency rule.
//
// A model lives in a scratch directory as <scratch>/vo-root/xj252mk/{inf,lpd}
// (the test builds of the tools take "vo-root" as install root); every
// path below is relative to the scratch directory.

#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_harness.h"

namespace proof {

// ---------------------------------------------------------------------------
// Running the tools

// The tools run through the harness's launcher (StartProgram(),
// WaitProgram(), RunProgram() in e2e_harness.h), each with a time limit.

// The test builds of the tools and the injector library.
const std::string &PrintconfBinaryPath();
const std::string &PapertoolBinaryPath();
const std::string &InjectorPath();

inline const std::string kSettingsProg = "voprintconf_xj252mk";
inline const std::string kLabelProg = "vopapertoollpr_xj252mk";

// 'SettingsRun()' / 'LabelRun()' - A run of one tool on the sample model.
Launch SettingsRun(const std::vector<std::string> &args);
Launch LabelRun(const std::vector<std::string> &args);

// The fault injector's orders for one run (see fault_inject.c).
struct Fault {
  std::string call;  // "open", "read", ...; empty: count only
  long nth = 0;
  int error = 0;
  bool kill = false;  // SIGKILL in place of the call
};

// 'WithInjector()' - The launch with the injector preloaded, acting on the
// launch's own binary only and writing its report to reportPath.
Launch WithInjector(Launch launch, const Fault &fault, const std::string &reportPath);

// The injector's report of one run.
struct Report {
  bool present = false;
  std::map<std::string, long> counts;  // by kind of call
  int injected = 0;
  std::vector<std::string> paths;  // opened for writing, in order
  std::string readFault;           // the file whose read was failed, if one was
};
Report ReadReport(const std::string &path);

// The kinds of call the injector counts, in its order.
const std::vector<std::string> &CallKinds();

// ---------------------------------------------------------------------------
// A model's files

// The four data files of the model, relative to the scratch directory.
inline const std::vector<std::string> kDataFiles = {sample::kFunc, sample::kRc, sample::kPaper,
                                                    sample::kArea};

// Content of the four data files.
struct ModelFiles {
  std::string func, rc, paper, area;
  bool operator==(const ModelFiles &) const = default;
};

// The sample model as shipped in examples/, and a variant whose settings
// file selects its custom label format (so that removing the format changes
// all four files).
ModelFiles SampleModel();
ModelFiles SampleModelSelectingCustom();
inline const std::string kSampleCustomId = "VoL0B3E01D1A2B3";
inline const std::string kSampleCustomName = "Shelf label";

// 'LayModel()' - Lay the model out in a scratch root (files mode 0644,
// inf/ with the given mode, a silent outside program that succeeds),
// removing whatever the model's directories held.
void LayModel(const ScratchRoot &root, const ModelFiles &files, unsigned infMode = 0755);
ModelFiles ReadModel(const ScratchRoot &root);

// Names in inf/ other than the four data files.
std::vector<std::string> Leftovers(const ScratchRoot &root);
// Whether a leftover name is one that a later run reuses or removes: a
// data file's ".$$$" copy, the settings file's ".old" name, or the
// settings tool's fixed copy (".voxj252mkrc~").
bool IsReusableName(const std::string &name);

// ---------------------------------------------------------------------------
// Operations and the states they may leave

// A replace is an add of a name the model already holds.
enum class OpKind { kSettings, kAdd, kRemove };

// One command and what it does.
struct Operation {
  OpKind kind;
  std::string title;                      // for the figures
  std::string label;                      // label name (label operations)
  int width = 0, height = 0;              // millimetres (adds and replaces)
  std::vector<std::string> settingsArgs;  // options after "-P shelf"
  Launch launch;
};

Operation SettingsChange(const std::string &title, const std::vector<std::string> &options);
Operation AddLabel(const std::string &title, const std::string &name, int width, int height);
Operation RemoveLabel(const std::string &title, const std::string &name);

// 'AfterRemoval()' - The files once the format of this name is removed: the
// lines carrying its identifier (as the function file gives it) go, and a
// settings line carrying it becomes "MediaSize=29x90".
ModelFiles AfterRemoval(const ModelFiles &files, const std::string &name);
// 'AfterAdd()' - The files once a format is added with this identifier.
ModelFiles AfterAdd(const ModelFiles &files, const std::string &id, const std::string &name,
                    int width, int height);

// The paper information and imaging-area lines of a size (after "<id>/<name>:"
// and "<id>:"), for the sizes the proofs use.
std::string PaperNumbers(int width, int height);
std::string AreaNumbers(int width, int height);

// A set of identifiers. An identifier is the magic and twelve hexadecimal
// digits, so it is kept as the 48-bit number those digits spell: sets of
// 20,000 identifiers are built and compared in a blink.
class IdSet {
 public:
  void emplace(std::string_view id);  // an identifier as IdAt() accepts it
  void insert(const std::string &id) { emplace(id); }
  void erase(const std::string &id);
  std::size_t count(const std::string &id) const;
  std::size_t size() const;
  std::vector<std::string> List() const;  // in ascending order
  // Identifiers of this set that `other` lacks, in ascending order.
  std::vector<std::string> Missing(const IdSet &other) const;
  bool operator==(const IdSet &other) const;

 private:
  void Settle() const;
  mutable std::vector<std::uint64_t> keys_;
  mutable bool settled_ = true;
};

// Identifiers of the custom label lines of a function file, and of the
// lines of the paper information and imaging-area files; a line of those
// two files that carries none is reported in *bad.
IdSet FuncIds(const std::string &func);
IdSet PaperIds(const std::string &paper, std::vector<std::string> *bad);
IdSet AreaIds(const std::string &area, std::vector<std::string> *bad);
// The identifier under which the function file lists a name, or "".
std::string IdOfName(const std::string &func, const std::string &name);
// Identifiers in `after` that `before` lacks.
std::vector<std::string> NewIds(const std::string &before, const std::string &after);

// 'Inconsistency()' - "" when every identifier of the function file has its
// lines in the paper information and imaging-area files and those files
// carry no other identifier; otherwise what is wrong.
std::string Inconsistency(const ModelFiles &files);

// 'Describe()' - Where two texts first differ, for a violation report.
std::string Describe(const std::string &what, const std::string &expected,
                     const std::string &actual);

// ---------------------------------------------------------------------------
// Judging what a run left

// The model as a run left it.
struct Observed {
  ModelFiles files;
  std::map<std::string, int> modes;    // permission bits of each data file
  std::vector<std::string> leftovers;  // other names in inf/
};
Observed Observe(const ScratchRoot &root);

// 'SetRcValue()' - A settings file with the value of one key replaced.
std::string SetRcValue(const std::string &rc, const std::string &key,
                       const std::string &value);

struct Verdict {
  enum Kind { kSuccess, kFailure, kViolation } kind = kViolation;
  std::string why;  // for a violation
};

// 'JudgeFinished()' - A run that ended by itself, maybe with the Nth call
// failing with `error` (0: none): success with every file complete and new,
// or the operation's documented failure with every file it changes
// byte-identical to before; never anything left beside the files. newRc is
// the settings file a settings change writes.
Verdict JudgeFinished(const Operation &op, const ModelFiles &before, const Observed &after,
                      const RunResult &outcome, int error, const std::string &newRc);

// 'JudgeInterrupted()' - A run killed at any moment: each file holds its
// complete old or new content (for a replace, the state after the removal
// counts as well); copies left beside the files are allowed.
std::string JudgeInterrupted(const Operation &op, const ModelFiles &before,
                             const ModelFiles &after, const std::string &newRc);

// 'JudgeRerun()' - The same command run again to its end after an
// interrupted run: it succeeds, the model is consistent, the operation's
// effect is there, no other format is lost, and only reusable names remain
// beside the files.
std::string JudgeRerun(const Operation &op, const ModelFiles &before, const Observed &after,
                       const RunResult &outcome, const std::string &newRc);

// ---------------------------------------------------------------------------
// Figures

// Counts of one proof, printed in one line.
struct Tally {
  long runs = 0, successes = 0, failures = 0, violations = 0;
  std::vector<std::string> details;        // the first violations, for the log
  std::map<std::string, long> readFaults;  // runs with a failed read, by file name
  void Violation(const std::string &what);
  void Print(const std::string &proof, const std::string &subject,
             const std::string &extra = "") const;
  void PrintDetails() const;
};

// System error text of an errno value, as the label tool prints it.
std::string ErrorText(int error);

}  // namespace proof
