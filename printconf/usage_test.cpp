// usage_test.cpp - The full usage listing's custom label lines.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "customtape.h"
#include "usage.h"

namespace {

// 'CaptureListing()' - The full listing for the printer name "shelf", as
// VoCaption() writes it.
std::string CaptureListing() {
  char *text = nullptr;
  std::size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  VoCaption("voprintconf_xj252mk", out, "shelf", &g_rcInfo, 0);
  std::fclose(out);
  std::string listing(text, size);
  std::free(text);
  return listing;
}

TEST(UsageListing, CustomLabelLinesPadTheNameToNineBytes) {
  // Names of every length from none to 32 bytes, with blanks and "%", in
  // more lines than one block of output holds.
  VoResetSettings();
  clear_tapelist(&g_tapelist);
  std::string expected;
  char id[32], line[128];
  for (int i = 0; i < 6000; ++i) {
    std::string name = std::to_string(i) + (i % 2 ? " %s and more" : "%d x");
    name.resize(static_cast<std::size_t>(i % 33), '.');  // 0 to 32 bytes, cut or padded
    std::snprintf(id, sizeof id, "VoL%012X", i);
    int count = g_tapelist.count;
    if (add_tape(&g_tapelist, name.c_str(), id) == count) continue;  // a repeated name
    std::snprintf(line, sizeof line, "   %-9s : %s\n", name.c_str(), name.c_str());
    expected += line;
  }
  ASSERT_GT(g_tapelist.count, 5000);

  std::string listing = CaptureListing();
  std::size_t first = listing.find("Collate");
  ASSERT_NE(first, std::string::npos);
  first = listing.find("   ON        : ON\n", first);
  ASSERT_NE(first, std::string::npos);
  first += std::string("   ON        : ON\n").size();
  std::size_t last = listing.find(" -rcfile \n", first);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(listing.substr(first, last - first), expected);
  clear_tapelist(&g_tapelist);
}

TEST(UsageListing, NoCustomLabelsNoLines) {
  VoResetSettings();
  clear_tapelist(&g_tapelist);
  std::string listing = CaptureListing();
  EXPECT_NE(listing.find("   ON        : ON\n -rcfile \n   The rc file full path\n"),
            std::string::npos);
}

}  // namespace
