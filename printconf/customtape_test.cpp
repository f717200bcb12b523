// customtape_test.cpp - The custom label list and the custom label line parse.

#include "customtape.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

TEST(GetLabelNameId, ReadsNameByRecordedLength) {
  struct Case {
    const char *text;
    int result;
    const char *name;
    const char *id;
  } cases[] = {
      {"", -1, "", ""},
      {"no magic here", 0, "", ""},
      {"VoL0B3E01D1A2B3/Shelf label", 1, "Shelf label", "VoL0B3E01D1A2B3"},
      {"VoL0B3E01D1A2B3/Shelf", 1, "Shelf", "VoL0B3E01D1A2B3"},            // text ends first
      {"VoL053E01D1A2B3/Shelf label", 1, "Shelf", "VoL053E01D1A2B3"},      // cut to length
      {"VoL053E01D1A2B3/a/b:c", 1, "a/b:c", "VoL053E01D1A2B3"},
      {"VoL053E01D1A2B3:Shelf", 0, "", ""},                               // no "/"
      {"VoL053E01D1A2B3", 0, "", ""},                                     // ends before it
      {"VoLZZ3E01D1A2B3/Shelf", 0, "", ""},                               // length not hex
      {"VoL653E01D1A2B3/Shelf", 0, "", ""},                               // 101 > scratch
      {"VoL643E01D1A2B3/Shelf", 1, "Shelf", "VoL643E01D1A2B3"},           // 100 fits
      {"xxVoL023E01D1A2B3/ab VoL", 1, "ab", "VoL023E01D1A2B3"},
  };
  for (const Case &c : cases) {
    char name[kLabelNameScratch] = "";
    char id[kLabelIdScratch] = "";
    EXPECT_EQ(GetLabel_name_id(c.text, name, id), c.result) << c.text;
    if (c.result == 1) {
      EXPECT_STREQ(name, c.name) << c.text;
      EXPECT_STREQ(id, c.id) << c.text;
    }
  }
}

TEST(AddTape, FirstOfEqualNamesOrIdentifiersWins) {
  TapeList list{};
  EXPECT_EQ(add_tape(&list, "A", "VoL0101001000001"), 1);
  EXPECT_EQ(add_tape(&list, "B", "VoL0101001000002"), 2);
  EXPECT_EQ(add_tape(&list, "A", "VoL0101001000003"), 2);  // same name
  EXPECT_EQ(add_tape(&list, "C", "VoL0101001000002"), 2);  // same identifier
  EXPECT_EQ(add_tape(&list, std::string(33, 'n').c_str(), "VoL0101001000004"), -1);
  EXPECT_EQ(add_tape(&list, "D", std::string(33, 'i').c_str()), -1);
  EXPECT_EQ(add_tape(&list, std::string(32, 'n').c_str(), "VoL0101001000005"), 3);
  ASSERT_EQ(list.count, 3);
  EXPECT_STREQ(list.entries[0].name, "A");
  EXPECT_STREQ(list.entries[0].identifier, "VoL0101001000001");
  EXPECT_STREQ(list.entries[1].identifier, "VoL0101001000002");
  EXPECT_EQ(std::string(list.entries[2].name), std::string(32, 'n'));
  clear_tapelist(&list);
  EXPECT_EQ(list.count, 0);
}

TEST(AddTape, ManyFormatsStayInOrderAndLoadInLinearTime) {
  TapeList list{};
  constexpr int kCount = 200000;
  auto start = std::chrono::steady_clock::now();
  char name[16], id[16];
  for (int i = 0; i < kCount; ++i) {
    std::snprintf(name, sizeof name, "n%d", i);
    std::snprintf(id, sizeof id, "VoL%012X", i);
    ASSERT_EQ(add_tape(&list, name, id), i + 1);
  }
  // Every duplicate is still found among them.
  EXPECT_EQ(add_tape(&list, "n123456", "VoLfresh"), kCount);
  EXPECT_EQ(add_tape(&list, "fresh", "VoL00000001E240"), kCount);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // A quadratic list (copy or scan per element) takes minutes here.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 5);
  EXPECT_STREQ(list.entries[kCount - 1].name, "n199999");
  clear_tapelist(&list);
}

}  // namespace
