// label_id_test.cpp - Making identifiers, reading their hexadecimal fields,
// and the custom label line reader.

#include "label_id.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <string>

TEST(LabelId, FieldsAreMaskedAndUpperCase) {
  struct Case {
    std::size_t length;
    std::int64_t width, height, seconds, micros;
    const char *id;
  } cases[] = {
      {16, 29, 70, 3, 250, "VoL101D046300FA"},  // worked example
      {1, 1, 1, 0, 0,
       "VoL0101001"
       "00000"},
      {32, 255, 4095, 15, 65535, "VoL20FFFFFFFFFF"},
      {32, 62, 4096, 16, 65536, "VoL203E00000000"},  // height, clock wrap
      {11, 62, 4097, 1700000003, 70000,
       "VoL0B3E0013"
       "1170"},
  };
  for (const Case &c : cases) {
    char id[kLabelIdBufferSize];
    ASSERT_EQ(MakeLabelId(id, sizeof id, c.length, c.width, c.height, c.seconds, c.micros), 0);
    EXPECT_STREQ(id, c.id);
  }
}

TEST(LabelId, RefusesWhatDoesNotFitItsField) {
  char id[kLabelIdBufferSize] = "untouched";
  EXPECT_EQ(MakeLabelId(id, sizeof id, 5, 256, 10, 0, 0), -1);
  EXPECT_EQ(MakeLabelId(id, sizeof id, 256, 20, 10, 0, 0), -1);
  EXPECT_EQ(MakeLabelId(id, 15, 5, 20, 10, 0, 0), -1);
  EXPECT_STREQ(id, "untouched");
}

TEST(LabelId, NowGivesAWellFormedIdentifier) {
  char id[kLabelIdBufferSize];
  ASSERT_EQ(MakeLabelIdNow(id, sizeof id, 16, 29, 70), 0);
  EXPECT_EQ(std::string(id).substr(0, 10), "VoL101D046");
  EXPECT_EQ(std::string(id).size(), kLabelIdLength);
}

TEST(LabelId, ReadHexField) {
  long value = -1;
  EXPECT_EQ(ReadHexField("1D", 2, &value), 0);
  EXPECT_EQ(value, 29);
  EXPECT_EQ(ReadHexField("fff", 3, &value), 0);
  EXPECT_EQ(value, 4095);
  value = 7;
  EXPECT_EQ(ReadHexField("1G", 2, &value), -1);
  EXPECT_EQ(ReadHexField("1", 2, &value), -1);  // ends before the field does
  EXPECT_EQ(ReadHexField(" 1", 2, &value), -1);
  EXPECT_EQ(value, 7);
}

// One reader, three sets of rules: what each reader of custom label lines
// takes from the same texts.
TEST(LabelId, ReadLabelLineUnderEachRules) {
  struct Case {
    const char *text;
    int list, lookup, catalogue;  // results under the three rules
    const char *name;             // the name where a result is 1
  } cases[] = {
      {"", -1, -1, -1, ""},
      {"no magic", 0, 0, 0, ""},
      {"#VoL0B3E01D1A2B3/Shelf label", 1, 1, 1, "Shelf label"},
      {"VoL053E01D1A2B3:Shelf", 0, 1, 1, "Shelf"},  // no "/": offset 15 unread
      {"VoL053E01D1A2B3", 0, 1, 1, ""},             // ends with the identifier
      {"VoL053E01D1A2", 0, 0, 1, ""},               // ...inside it
      {"VoL05", 0, 0, 0, ""},                       // ...inside the size fields
      {"VoL05ZZ01D1A2B3/Shelf", 1, 1, 0, "Shelf"},  // width no number
      {"VoL653E01D1A2B3/Shelf", 0, 1, 0, "Shelf"},  // 101: over the list's 100
      {"VoL643E01D1A2B3/Shelf", 1, 1, 0, "Shelf"},  // 100: over the catalogue's 99
      {"VoL633E01D1A2B3/Shelf", 1, 1, 1, "Shelf"},
      {"VoLZZ3E01D1A2B3/Shelf", 0, 0, 0, ""},
      {"VoL05\n789ABCDEF/Shelf", 1, 0, 0, ""},  // a line feed inside the identifier
      {"VoL053E01D1A2B3/Sh\nelf", 1, 1, 1, "Sh"},
  };
  for (const Case &c : cases) {
    const std::string text = c.text;
    const LabelLineRules *rules[] = {&kListRules, &kLookupRules, &kCatalogueRules};
    const int expected[] = {c.list, c.lookup, c.catalogue};
    for (int r = 0; r < 3; ++r) {
      // The text is read from a buffer that goes on behind it.
      std::string padded = text + "FFFFFFFFFFFFFFFFFFFF/more";
      LabelFields fields{};
      ASSERT_EQ(ReadLabelLine(padded.data(), text.size(), *rules[r], &fields), expected[r])
          << text << " rules " << r;
      if (expected[r] != 1) continue;
      EXPECT_EQ(fields.identifier, padded.data() + text.find("VoL")) << text;
      EXPECT_EQ(std::string(fields.name, fields.nameLength), c.name) << text << " rules " << r;
    }
  }
  LabelFields fields{};
  ASSERT_EQ(ReadLabelLine("*PageSize VoL052A046/x", 22, kCatalogueRules, &fields), 1);
  EXPECT_EQ(fields.width, 42);
  EXPECT_EQ(fields.height, 70);
}

TEST(LabelId, IsLabelIdShape) {
  const std::pair<std::string, bool> cases[] = {
      {"VoL0B3E01D1A2B3", true},   {"VoL0B3E01D1A2B3/Shelf", true},
      {"VoL0B3E01D1A2B", false},   // one digit short
      {"VoL0b3E01D1A2B3", false},  // lower-case digit
      {"VoL0B3E01D1A2G3", false},  {"vol0B3E01D1A2B3", false},
      {"xVoL0B3E01D1A2B3", false},  // the shape must stand at the start
  };
  for (const auto &[text, shaped] : cases)
    EXPECT_EQ(IsLabelIdShape(text.data(), text.size()), shaped) << text;
}
