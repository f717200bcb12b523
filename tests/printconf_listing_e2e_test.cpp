// printconf_listing_e2e_test.cpp - End-to-end runs of the settings tool: the
// usage listing and its custom label lines (see printconf_e2e.h).

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "printconf_e2e.h"

namespace {

using namespace printconf_e2e;

// The standard media: command text and display text, in table order.
std::vector<std::pair<std::string, std::string>> MediaItems() {
  std::vector<std::pair<std::string, std::string>> items = {
      {"17x54", "17mmx54mm"}, {"17x87", "17mmx87mm"}, {"23x23", "23mmx23mm"},
      {"29x42", "29mmx42mm"}, {"29x90", "29mmx90mm"}, {"38x90", "38mmx90mm"},
      {"39x48", "39mmx48mm"}, {"52x29", "52mmx29mm"}, {"54x29", "54mmx29mm"},
      {"60x86", "60mmx86mm"}, {"62x29", "62mmx29mm"}, {"62x100", "62mmx100mm"},
      {"12Dia", "12mmDia"},   {"24Dia", "24mmDia"},   {"58Dia", "58mmDia"}};
  // The continuous rolls, then their 2- to 4-lane forms.
  for (int lanes = 1; lanes <= 4; ++lanes) {
    for (const char *width : {"12", "29", "38", "50", "54", "62"}) {
      std::string w = width;
      items.emplace_back(w + "X" + std::to_string(lanes),
                         w + "mm" + (lanes > 1 ? "x" + std::to_string(lanes) : ""));
    }
  }
  return items;
}

// "   %-9s : %s\n"
std::string ItemLine(const std::string &command, const std::string &display) {
  std::string padded = command;
  if (padded.size() < 9) padded.resize(9, ' ');
  return "   " + padded + " : " + display + "\n";
}

// The full usage listing for a printer name and the custom label names.
std::string ExpectedListing(const std::string &prog, const std::string &printer,
                            const std::vector<std::string> &labels) {
  std::string text = "Usage on " + printer + ":\n" + prog + " -P " + printer +
                     " <[option command] [setting]>...\n\n"
                     " -cutend : CutAtEnd\n"
                     "   OFF       : OFF\n"
                     "   ON        : ON\n"
                     " -trimtape : Trimtape\n"
                     "   OFF       : OFF\n"
                     "   ON        : ON\n"
                     " -compress : Compress\n"
                     "   OFF       : Immediately after starting to receive data.\n"
                     "   ON        : After one page of data is received\n"
                     " -brit  : Brightness\n"
                     "   numerical value\n"
                     " -cont  : Contrast\n"
                     "   numerical value\n"
                     " -half  : Halftone\n"
                     "   ERROR     : Error Diffusion\n"
                     "   BINARY    : Binary\n"
                     "   DITHER    : Dither\n"
                     " -mirro : MirrorPrinting\n"
                     "   OFF       : OFF\n"
                     "   ON        : ON\n"
                     " -quality : Quality\n"
                     "   SPEED     : Give priority to print speed\n"
                     "   QUALITY   : Give priority to print quality\n"
                     " -reso  : Resolution\n"
                     "   300       : Normal(300 x 300 dpi)\n"
                     " -feed  : Feed\n"
                     "   numerical value\n"
                     " -media : MediaSize\n";
  for (const auto &[command, display] : MediaItems()) text += ItemLine(command, display);
  text +=
      " -collate : Collate\n"
      "   OFF       : OFF\n"
      "   ON        : ON\n";
  for (const std::string &name : labels) text += ItemLine(name, name);
  text +=
      " -rcfile \n"
      "   The rc file full path\n";
  return text;
}

// The first line in which two long outputs differ, for a failure message.
std::string FirstDifferentLine(const std::string &out, const std::string &expected) {
  std::size_t start = 0;
  int line = 1;
  while (start < out.size() && start < expected.size()) {
    std::size_t end = out.find('\n', start);
    std::size_t expectedEnd = expected.find('\n', start);
    if (end != expectedEnd ||
        out.compare(start, end - start, expected, start, end - start) != 0)
      break;
    start = end == std::string::npos ? out.size() : end + 1;
    ++line;
  }
  auto lineAt = [start](const std::string &text) {
    return start < text.size() ? text.substr(start, text.find('\n', start) - start)
                               : std::string("(end)");
  };
  return "line " + std::to_string(line) + ": \"" + lineAt(out) + "\", expected \"" +
         lineAt(expected) + "\"";
}

// ---------------------------------------------------------------------------
// Usage listing

TEST_F(PrintconfTest, FullListingShowsEveryItemAndTheCustomLabels) {
  LayOut(kBaseFunc, kBaseRc);
  const auto before = Snapshot(kInf);
  RunResult r = RunShelf({});
  EXPECT_EQ(r.out, ExpectedListing(kProg, "shelf", {"Shelf label", "Price"}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Snapshot(kInf), before);  // a listing writes nothing

  // The printer name is only a heading; "-rcfile" there is no option.
  r = RunAs("/usr/bin/" + kProg, {"-P", "-rcfile"});
  EXPECT_EQ(r.out, ExpectedListing("/usr/bin/" + kProg, "-rcfile", {"Shelf label", "Price"}));
  EXPECT_EQ(r.status, 0);
}

// Custom label lines count wherever the magic stands; the name is cut by the
// length recorded in the identifier and needs "/" right behind it.
TEST_F(PrintconfTest, CustomLabelLinesAsTheListingShowsThem) {
  const std::string name32(32, 'n');
  const std::string name33(33, 'm');

  // A few thousand labels, some of them repeating an earlier name or an
  // earlier identifier (same name length and clock digits), some with names
  // too long for the list, spread through the file. The listing shows the
  // first of equal names or identifiers; a label left out holds neither.
  std::string many = "[CustomTape]\n";
  std::vector<std::string> manyListed;
  {
    std::set<std::string> names, ids;
    unsigned seed = 7;
    auto next = [&seed](unsigned n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    char text[64], clock[8];
    for (unsigned i = 0; i < 4000; ++i) {
      unsigned pick = next(50);
      unsigned digits = i;
      if (pick == 0 && i > 0) {  // an earlier label's name
        std::snprintf(text, sizeof text, "Label %04u", next(i));
      } else if (pick == 1 && i > 0) {  // an earlier label's identifier
        std::snprintf(text, sizeof text, "Again %04u", i);
        digits = next(i);
      } else if (pick == 2) {  // a name too long for the list
        std::snprintf(text, sizeof text, "%040u", i);
      } else {
        std::snprintf(text, sizeof text, "Label %04u", i);
      }
      std::snprintf(clock, sizeof clock, "%04X", digits);
      const std::string name = text;
      const std::string id = LabelId(name, clock);
      many += (next(8) == 0 ? "# " : "") + id + "/" + name + "\n";
      if (name.size() <= 32 && names.count(name) == 0 && ids.count(id) == 0) {
        names.insert(name);
        ids.insert(id);
        manyListed.push_back(name);
      }
    }
  }

  struct Case {
    std::string what, func;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"any place, file order",
       LabelLine("Before", "0001") + "#" + LabelLine("Commented", "0002") +
           "[SelectionItem]\nMediaSize={62x29}\n" + LabelLine("In selection", "0003") +
           "[CustomTape]\n" + "text before " + LabelLine("Prefixed", "0004"),
       {"Before", "Commented", "In selection", "Prefixed"}},
      {"duplicates keep the first",
       LabelLine("Alpha", "0001") + LabelLine("Alpha", "0002") + LabelId("Bravo", "0001") +
           "/Bravo\n" + LabelLine("Bravo", "0003"),
       {"Alpha", "Bravo"}},
      {"name cut by recorded length",
       "VoL031D04631234/Pricey\nVoL0A1D04630001/Short\n" +
           LabelLine("Crlf", "0002").insert(20, "\r"),
       {"Pri", "Short", "Crlf"}},
      {"32 bytes listed, 33 not",
       LabelLine(name32, "0001") + LabelLine(name33, "0002"),
       {name32}},
      {"no slash behind the identifier",
       "VoL051D04631234:Price\nVoL051D0463123/Price\nVoL051D\n" + LabelLine("Good", "0009"),
       {"Good"}},
      {"thousands of labels with repeats", many, manyListed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchRoot fresh;
    fresh.MakeModel(kCode);
    fresh.Write(kFunc, c.func);
    fresh.Write(kRc, "[shelf]\n");
    RunResult r = fresh.Run(PrintconfBinary(), {kProg, "-P", "shelf"});
    const std::string expected = ExpectedListing(kProg, "shelf", c.labels);
    if (c.labels.size() <= 10)
      EXPECT_EQ(r.out, expected);
    else  // too many lines for a readable diff
      EXPECT_TRUE(r.out == expected) << FirstDifferentLine(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// A listing of a hundred thousand custom labels shows every one, in order.
TEST_F(PrintconfTest, HundredThousandCustomLabelsAreListed) {
  constexpr int kLabels = 100000;
  std::string func = "[SelectionItem]\nMediaSize={62x29}\n[CustomTape]\n";
  std::vector<std::string> names;
  names.reserve(kLabels);
  char line[64];
  for (int i = 0; i < kLabels; ++i) {
    std::snprintf(line, sizeof line, "VoL06%010X/L%05d\n", static_cast<unsigned>(i), i);
    func += line;
    names.push_back(line + 16);
    names.back().pop_back();
  }
  LayOut(func, "[shelf]\n");

  RunResult r = RunShelf({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string expected = ExpectedListing(kProg, "shelf", names);
  EXPECT_TRUE(r.out == expected)
      << "listing of " << r.out.size() << " bytes, expected " << expected.size();
}

}  // namespace
