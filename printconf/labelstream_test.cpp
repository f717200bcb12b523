// labelstream_test.cpp - The pieces of a function file in memory, and the
// full listing's custom labels read straight from the mapped file.

#include "labelstream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "customtape.h"
#include "file_util.h"
#include "listing_capture.h"
#include "scratch_dir.h"
#include "vofiletool.h"
#include "voprintconf.h"

namespace {

// A text with its zero bytes, without the literal's terminator.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// ---------------------------------------------------------------------------
// Pieces

// One piece: its length without the line feed, and the bytes text searches
// see (up to its first zero byte).
struct Piece {
  std::size_t length;
  std::string visible;
  bool operator==(const Piece &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Piece &p) {
  return out << "{" << p.length << ", " << p.visible.size() << " visible}";
}

// The pieces ReadLine() gives for a text read from a stream; the length of
// each is what the read took from the stream, less its line feed.
std::vector<Piece> PiecesByReadLine(std::string text) {
  std::vector<Piece> pieces;
  std::FILE *fp = fmemopen(text.data(), text.size(), "r");
  if (fp == nullptr) {
    ADD_FAILURE() << "fmemopen failed";
    return pieces;
  }
  char line[kLineBufferSize];
  long before = std::ftell(fp);
  while (ReadLine(line, sizeof line, fp) != nullptr) {
    long after = std::ftell(fp);
    auto taken = static_cast<std::size_t>(after - before);
    bool newline = text[static_cast<std::size_t>(after) - 1] == '\n';
    pieces.push_back({taken - (newline ? 1 : 0), line});
    before = after;
  }
  std::fclose(fp);
  return pieces;
}

std::vector<Piece> PiecesByScanner(const std::string &text) {
  std::vector<Piece> pieces;
  PieceScanner scanner(text.data(), text.size());
  const char *piece;
  std::size_t length;
  std::size_t visible;
  while (scanner.Next(&piece, &length, &visible)) {
    EXPECT_LE(visible, length);
    pieces.push_back({length, std::string(piece, visible)});
  }
  return pieces;
}

// A line of nLength bytes without line feeds or zero bytes, its bytes
// differing with their place, with zero bytes at the given places.
std::string Line(std::size_t nLength, std::vector<std::size_t> zeros = {}) {
  std::string line(nLength, ' ');
  for (std::size_t i = 0; i < nLength; ++i)
    line[i] = static_cast<char>('!' + (i * 31 + nLength) % 90);
  for (std::size_t z : zeros) line[z] = '\0';
  return line;
}

TEST(PieceScanner, CutsTheTextAsReadLineReadsIt) {
  std::string lengths;
  for (std::size_t n : {0, 1, 1022, 1023, 1024, 2046, 2047, 3000}) lengths += Line(n) + "\n";

  // A longer text: lines of the critical lengths and others, in a fixed
  // pseudo-random order, some with zero bytes, the last one unended.
  std::string mixed;
  unsigned seed = 99;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const std::size_t kLengths[] = {0,    1,    2,    15,   16,   17,   1021, 1022, 1023,
                                  1024, 1025, 2045, 2046, 2047, 2048, 3069, 3070};
  for (int i = 0; i < 400; ++i) {
    std::size_t n = kLengths[next(std::size(kLengths))];
    std::vector<std::size_t> zeros;
    if (n > 0 && next(4) == 0) zeros.push_back(next(static_cast<unsigned>(n)));
    mixed += Line(n, zeros) + "\n";
  }
  mixed += Line(1500, {1100});

  struct Case {
    const char *what;
    std::string text;
  } const cases[] = {
      {"empty text", ""},
      {"only line feeds", "\n\n\n"},
      {"lengths around the piece size", lengths},
      {"the same, the last line unended", lengths.substr(0, lengths.size() - 1)},
      {"a 1023-byte line last", Line(10) + "\n" + Line(1023) + "\n"},
      {"a 1023-byte text unended", Line(1023)},
      {"a 1024-byte text unended", Line(1024)},
      {"a 2046-byte text unended", Line(2046)},
      {"a zero byte right before the line feed", Line(10, {9}) + "\n" + Line(5) + "\n"},
      {"a zero byte first", Line(10, {0}) + "\n" + Line(5)},
      {"a zero byte ends the first piece", Line(1500, {1022}) + "\n" + Line(3) + "\n"},
      {"a zero byte starts the second piece", Line(1500, {1023}) + "\n" + Line(3) + "\n"},
      {"a zero byte before the line feed of a 1023-byte line", Line(1023, {1022}) + "\n"},
      {"a zero byte alone in the second piece", Line(1024, {1023}) + "\n" + Line(4)},
      {"zero bytes in both pieces", Line(2047, {5, 6, 1030}) + "\n"},
      {"a line of zero bytes", std::string(5, '\0') + "\n" + std::string(1024, '\0') + "\nab"},
      {"a zero byte last, unended", Line(7, {6})},
      {"mixed lines", mixed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Piece> expected = PiecesByReadLine(c.text);
    std::vector<Piece> scanned = PiecesByScanner(c.text);
    for (std::size_t i = 0; i < expected.size() && i < scanned.size(); ++i)
      ASSERT_EQ(scanned[i], expected[i]) << "piece " << i;
    EXPECT_EQ(scanned.size(), expected.size());
  }
}

// ---------------------------------------------------------------------------
// The listing read straight from the mapped file

// A custom label line as the label format tool writes it: the identifier
// holds the name's length and the four clock digits given.
std::string LabelId(const std::string &name, unsigned clock) {
  char id[32];
  std::snprintf(id, sizeof id, "VoL%02X1D0463%04X", static_cast<unsigned>(name.size()),
                clock & 0xFFFF);
  return id;
}
std::string Label(const std::string &name, unsigned clock) {
  return LabelId(name, clock) + "/" + name + "\n";
}

// The list's formats, in order.
std::vector<std::pair<std::string, std::string>> ListedFormats() {
  std::vector<std::pair<std::string, std::string>> formats;
  for (std::int32_t k = 0; k < g_tapelist.count; ++k)
    formats.emplace_back(g_tapelist.Name(k), g_tapelist.Identifier(k));
  return formats;
}

// What the function file set in the table: enabled items and ranges.
std::string TableSettings() {
  std::string out;
  for (const ParamEntry &row : tblVoParams) {
    for (int i = 0; i < row.nItemCount; ++i) out += row.nEnable[i] == 1 ? '1' : '0';
    out += " " + std::to_string(row.nMin) + "~" + std::to_string(row.nMax) + "\n";
  }
  return out;
}

// Where two long texts first differ, for a failure message.
std::string FirstDifference(const std::string &a, const std::string &b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at " + std::to_string(i) + ": \"" + a.substr(i, 40) +
         "\" against \"" + b.substr(i, 40) + "\"";
}

class DeferredListingTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ResetDeferredLabels();
    clear_tapelist(&g_tapelist);
    VoResetSettings();
  }

  // Load a text as a real function file (mapped), with the list deferred
  // or not.
  void LoadFile(const std::string &text, bool defer) {
    scratch_.Put("func", text);
    const std::string path = scratch_.Path("func");
    if (defer) DeferTapeList();
    UniqueFile file(VoOpenRead(path.c_str()));
    ASSERT_TRUE(file);
    LoadFuncFile(file.get(), path.c_str());
    EXPECT_EQ(std::ferror(file.get()), 0);
  }
  // Load a text through a memory stream, which cannot be mapped.
  static void LoadMemory(std::string text) {
    std::FILE *fp = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(fp, nullptr);
    LoadFuncFile(fp, "func");
    std::fclose(fp);
  }

  // Load the text the three ways and compare: the listing read straight
  // from the mapping with the listing of the list, and the list pointing
  // into the mapping with the list of copies. The list must hold the
  // names expected.
  void ExpectAllWaysAgree(const std::string &text, const std::vector<std::string> &names) {
    Reset();
    LoadFile(text, true);
    EXPECT_EQ(TapeListDeferred(), !text.empty());  // an empty file is not mapped
    EXPECT_EQ(g_tapelist.count, 0);
    const std::string deferredListing = CaptureListing();
    const std::string deferredSettings = TableSettings();

    Reset();
    DeferTapeList();  // asked for, but a memory stream is not mapped
    LoadMemory(text);
    EXPECT_FALSE(TapeListDeferred());
    const std::string listListing = CaptureListing();
    const std::string copiedSettings = TableSettings();
    const auto copied = ListedFormats();

    Reset();
    LoadFile(text, false);
    EXPECT_FALSE(TapeListDeferred());
    EXPECT_EQ(g_tapelist.mapped != nullptr, !text.empty());
    const auto mapped = ListedFormats();
    const std::string mappedSettings = TableSettings();
    Reset();

    EXPECT_TRUE(deferredListing == listListing)
        << FirstDifference(deferredListing, listListing);
    EXPECT_EQ(deferredSettings, copiedSettings);
    EXPECT_EQ(mappedSettings, copiedSettings);
    EXPECT_TRUE(mapped == copied)
        << mapped.size() << " mapped, " << copied.size() << " copied";
    std::vector<std::string> copiedNames;
    for (const auto &format : copied) copiedNames.push_back(format.first);
    EXPECT_TRUE(copiedNames == names)
        << copiedNames.size() << " listed, " << names.size() << " expected";
  }

  ScratchDir scratch_;
};

TEST_F(DeferredListingTest, ListsWhatTheListHolds) {
  const std::string name32(32, 'n');
  const std::string name33(33, 'm');
  const std::string selection =
      "[SelectionItem]\nCopies={\"1~9\"}\nMediaSize={62x29,29x90}\nHalftone={DITHER}\n";
  std::string many;
  std::vector<std::string> manyNames;
  for (unsigned i = 0; i < 300; ++i) {
    manyNames.push_back("Label " + std::to_string(i));
    many += Label(manyNames.back(), i);
  }

  struct Case {
    const char *what;
    std::string text;
    std::vector<std::string> names;
  } const cases[] = {
      {"no labels", selection, {}},
      {"one label", selection + Label("Shelf", 1), {"Shelf"}},
      {"equal names: the first wins",
       Label("Alpha", 1) + Label("Bravo", 2) + Label("Alpha", 3) + Label("Bravo", 4),
       {"Alpha", "Bravo"}},
      {"equal identifiers: the first wins",
       Label("Alpha", 1) + Label("Bravo", 1) + Label("Carol", 2) + Label("Delta", 2),
       {"Alpha", "Carol"}},
      {"a format dropped for its name leaves its identifier free",
       Label("Alpha", 1) + Label("Alpha", 2) + Label("Carol", 2),
       {"Alpha", "Carol"}},
      {"a format dropped for its identifier leaves its name free",
       Label("Alpha", 1) + Label("Bravo", 1) + Label("Bravo", 3) + Label("Alpha", 4),
       {"Alpha", "Bravo"}},
      {"names of 32 bytes are listed, of 33 not",
       Label(name32, 1) + Label(name33, 2) + Label(name32, 3),
       {name32}},
      // The second line's recorded length is 33 too, but its line ends
      // after five bytes of name.
      {"a name over 32 bytes holds neither field",
       Label(name33, 1) + LabelId(name33, 1) + "/short\n" + Label(name33, 5),
       {"short"}},
      {"behind a comment and other text",
       "# " + Label("Commented", 1) + selection + "text before " + Label("Prefixed", 2),
       {"Commented", "Prefixed"}},
      // The first piece of a long line ends seven bytes into the name; the
      // second piece holds a whole label line.
      {"pieces of a long line",
       std::string(1000, ' ') + Label("A name cut by the piece", 1) + std::string(1023, '#') +
           Label("Second piece", 2) + std::string(1010, '#') +
           Label("Across the piece end", 3),
       {"A name ", "Second piece"}},
      {"zero bytes hide what follows them in the piece",
       Bytes("abc\0") + Label("Hidden", 1) + Bytes("VoL061D04630002/Sh\0elf\n") +
           Label("Sh", 3) + Label("Shown", 4),
       {"Sh", "Shown"}},
      {"no final line feed",
       Label("First", 1) + LabelId("Last", 2) + "/Last",
       {"First", "Last"}},
      {"an empty file", "", {}},
      {"many labels, one repeated at the end", many + Label("Label 7", 999), manyNames},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ExpectAllWaysAgree(c.text, c.names);
  }
}

// Some twenty thousand formats, a few hundred of them repeating an earlier
// name or identifier, spread through the file among other lines.
TEST_F(DeferredListingTest, ManyFormatsWithRepeatsSpreadThroughTheFile) {
  struct Format {
    std::string name;
    std::string id;
  };
  std::vector<Format> written;
  std::string text = "# generated\n[SelectionItem]\nCopies={\"1~99\"}\n[CustomTape]\n";
  unsigned seed = 4242;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Every name has 11 bytes, so that an identifier can be repeated with
  // another name; the clock digits count up, so that fresh identifiers
  // are distinct.
  unsigned clock = 0;
  for (int i = 0; i < 20000; ++i) {
    Format f;
    unsigned pick = next(100);
    if (pick < 2 && !written.empty()) {  // an earlier name
      f.name = written[next(static_cast<unsigned>(written.size()))].name;
      f.id = LabelId(f.name, clock++);
    } else if (pick < 4 && !written.empty()) {  // an earlier identifier
      f.id = written[next(static_cast<unsigned>(written.size()))].id;
      char name[16];
      std::snprintf(name, sizeof name, "Other %05d", i);
      f.name = name;
    } else if (pick < 5) {  // a name the list refuses
      f.name = std::string(33, 'x') + std::to_string(i);
      f.id = LabelId(f.name, clock++);
    } else {
      char name[16];
      std::snprintf(name, sizeof name, "Label %05d", i);
      f.name = name;
      f.id = LabelId(f.name, clock++);
    }
    text += (next(10) == 0 ? "# " : "") + f.id + "/" + f.name + "\n";
    if (next(5) == 0) text += "Filler line " + std::to_string(i) + "\n";
    written.push_back(f);
  }
  ASSERT_LT(clock, 0x10000u);

  // The first of equal names or identifiers wins; a format refused holds
  // neither of its fields.
  std::vector<std::string> expected;
  std::set<std::string> names;
  std::set<std::string> ids;
  for (const Format &f : written) {
    if (f.name.size() > kTapeMaxField || names.count(f.name) != 0 || ids.count(f.id) != 0)
      continue;
    names.insert(f.name);
    ids.insert(f.id);
    expected.push_back(f.name);
  }
  ASSERT_GT(written.size() - expected.size(), 500u);
  ASSERT_LT(written.size() - expected.size(), 1500u);
  ExpectAllWaysAgree(text, expected);
}

// A deferred list is still a list: an addition, a later load or a reader of
// its elements first puts the mapping's formats in it, in file order, and a
// cleared list is no longer deferred.
TEST_F(DeferredListingTest, ALaterAdditionOrLoadSeesTheDeferredFormats) {
  const std::string file = Label("A", 1) + Label("B", 2);
  struct Case {
    const char *what;
    void (*after)();
    std::vector<std::string> names;
  } cases[] = {
      {"an addition", [] { add_tape(&g_tapelist, "C", "VoL011D0463FFFF"); }, {"A", "B", "C"}},
      {"a second load from a stream",
       [] { LoadMemory(Label("C", 3) + Label("A", 4) + Label("D", 5)); },
       {"A", "B", "C", "D"}},
      {"a reader of the elements", [] { TakeDeferredTapes(&g_tapelist); }, {"A", "B"}},
  };
  for (const Case &c : cases) {
    Reset();
    LoadFile(file, true);
    ASSERT_TRUE(TapeListDeferred()) << c.what;
    c.after();
    EXPECT_FALSE(TapeListDeferred()) << c.what;
    std::vector<std::string> names;
    for (const auto &format : ListedFormats()) names.push_back(format.first);
    EXPECT_EQ(names, c.names) << c.what;
    std::string expected;
    for (const std::string &name : c.names) {
      char line[64];
      std::snprintf(line, sizeof line, "   %-9s : %s\n", name.c_str(), name.c_str());
      expected += line;
    }
    EXPECT_NE(CaptureListing().find(expected), std::string::npos) << c.what;
  }

  Reset();
  LoadFile(file, true);
  clear_tapelist(&g_tapelist);
  EXPECT_FALSE(TapeListDeferred());
  LoadMemory(Label("E", 6));
  EXPECT_NE(CaptureListing().find("   E         : E\n"), std::string::npos);
}

}  // namespace
