// label_id_test.cpp - Making identifiers and reading their hexadecimal fields.

#include "label_id.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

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

TEST(LabelId, FindLabelMagic) {
  const char *line = "#VoL0B3E01D1A2B3/Shelf label";
  EXPECT_EQ(FindLabelMagic(line), line + 1);
  EXPECT_EQ(FindLabelMagic("vol0B3E01D1A2B3/x"), nullptr);
  EXPECT_EQ(FindLabelMagic(nullptr), nullptr);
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
