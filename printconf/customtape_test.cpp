// customtape_test.cpp - The custom label list and the custom label line parse.

#include "customtape.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
      {"VoL0B3E01D1A2B3/Shelf", 1, "Shelf", "VoL0B3E01D1A2B3"},        // text ends first
      {"VoL053E01D1A2B3/Shelf label", 1, "Shelf", "VoL053E01D1A2B3"},  // cut to length
      {"VoL053E01D1A2B3/a/b:c", 1, "a/b:c", "VoL053E01D1A2B3"},
      {"VoL053E01D1A2B3:Shelf", 0, "", ""},                      // no "/"
      {"VoL053E01D1A2B3", 0, "", ""},                            // ends before it
      {"VoLZZ3E01D1A2B3/Shelf", 0, "", ""},                      // length not hex
      {"VoL653E01D1A2B3/Shelf", 0, "", ""},                      // 101 > 100 bytes
      {"VoL643E01D1A2B3/Shelf", 1, "Shelf", "VoL643E01D1A2B3"},  // 100 fits
      {"xxVoL023E01D1A2B3/ab VoL", 1, "ab", "VoL023E01D1A2B3"},
      {"VoL053E01D1A2B3/Sh\nelf", 1, "Sh", "VoL053E01D1A2B3"},  // line ends first
      {"VoL05\n789ABCDEF/Shelf", 1, "", "VoL05\n789ABCDEF"},    // ...inside the id
      {"VoL", 0, "", ""},
  };
  for (const Case &c : cases) {
    char name[kListRules.maxNameLength + 1] = "";
    char id[kLabelIdBufferSize] = "";
    EXPECT_EQ(GetLabel_name_id(c.text, name, id), c.result) << c.text;
    if (c.result == 1) {
      EXPECT_STREQ(name, c.name) << c.text;
      EXPECT_STREQ(id, c.id) << c.text;
    }
  }
}

TEST(AddEntry, FirstOfEqualNamesOrIdentifiersWins) {
  TapeList list{};
  EXPECT_EQ(add_tape(&list, "A", "VoL0101001000001"), 1);
  EXPECT_EQ(add_tape(&list, "B", "VoL0101001000002"), 2);
  EXPECT_EQ(add_tape(&list, "A", "VoL0101001000003"), 2);  // same name
  EXPECT_EQ(add_tape(&list, "C", "VoL0101001000002"), 2);  // same identifier
  EXPECT_EQ(add_tape(&list, std::string(33, 'n').c_str(), "VoL0101001000004"), -1);
  EXPECT_EQ(add_tape(&list, "D", std::string(33, 'i').c_str()), -1);
  EXPECT_EQ(add_tape(&list, std::string(32, 'n').c_str(), "VoL0101001000005"), 3);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.Name(0), "A");
  EXPECT_EQ(list.Identifier(0), "VoL0101001000001");
  EXPECT_EQ(list.Identifier(1), "VoL0101001000002");
  EXPECT_EQ(std::string(list.Name(2)), std::string(32, 'n'));

  // Lookups go by the whole text, through the index, to the element kept.
  const struct {
    const char *text;
    LabelKey key;
    std::int32_t index;
  } lookups[] = {
      {"A", LabelKey::kName, 0},
      {"B", LabelKey::kName, 1},
      {"C", LabelKey::kName, -1},  // refused as a duplicate identifier
      {"", LabelKey::kName, -1},
      {"VoL0101001000002", LabelKey::kIdentifier, 1},
      {"VoL0101001000003", LabelKey::kIdentifier, -1},  // refused as a duplicate name
      {"VoL010100100000", LabelKey::kIdentifier, -1},
      {"B", LabelKey::kIdentifier, -1},
  };
  for (const auto &l : lookups) EXPECT_EQ(FindLabel(&list, l.text, l.key), l.index) << l.text;
  clear_tapelist(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(FindLabel(&list, "A", LabelKey::kName), -1);  // an empty list has no index
}

TEST(AddEntry, ManyFormatsStayInOrderAndDuplicatesAreStillFound) {
  TapeList list{};
  constexpr int kCount = 200000;
  char name[16], id[16];
  for (int i = 0; i < kCount; ++i) {
    std::snprintf(name, sizeof name, "n%d", i);
    std::snprintf(id, sizeof id, "VoL%012X", i);
    ASSERT_EQ(add_tape(&list, name, id), i + 1);
  }
  // Every duplicate is still found among them, through every growth of the
  // index.
  EXPECT_EQ(add_tape(&list, "n123456", "VoLfresh"), kCount);
  EXPECT_EQ(add_tape(&list, "fresh", "VoL00000001E240"), kCount);
  EXPECT_EQ(add_tape(&list, "n0", "VoLfresh"), kCount);
  EXPECT_EQ(list.Name(kCount - 1), "n199999");
  EXPECT_EQ(list.Identifier(kCount - 1), "VoL000000030D3F");
  clear_tapelist(&list);
}

// The formats of the attached function file's bytes are pointed at, the
// others copied; both kinds compare equal to each other in the index.
TEST(AddEntry, FieldsInTheAttachedTextArePointedAtOthersCopied) {
  const std::string bytes = "VoL013E01D1A2B3/A\nVoL013E01D1A2B4/B\n";
  FileText file;
  file.bytes.reset(static_cast<char *>(std::malloc(bytes.size() + 1)));
  std::memcpy(file.bytes.get(), bytes.c_str(), bytes.size() + 1);
  file.size = bytes.size();
  const char *text = file.bytes.get();

  TapeList list{};
  ASSERT_TRUE(AttachLabelText(&list, &file));
  EXPECT_FALSE(file.bytes);  // the list owns them now
  {
    LabelAdder adder(&list);
    adder.Add(LabelFields{text, text + 16, 1, 0, 0});
  }  // added by the end of the adder's scope
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.Identifier(0).data(), text);
  EXPECT_EQ(list.Name(0).data(), text + 16);

  // A format from elsewhere is copied.
  const std::string outside = "VoL013E01D1A2B5/C";
  LabelAdder adder(&list);
  adder.Add(LabelFields{outside.data(), outside.data() + 16, 1, 0, 0});
  adder.Finish();
  ASSERT_EQ(list.count, 2);
  EXPECT_NE(list.Name(1).data(), outside.data() + 16);
  EXPECT_EQ(list.Name(1), "C");

  // Equal texts, wherever they lie, are duplicates.
  EXPECT_EQ(add_tape(&list, "A", "VoL0"), 2);
  EXPECT_EQ(add_tape(&list, "Z", "VoL013E01D1A2B5"), 2);
  adder.Add(LabelFields{text + 18, text + 34, 1, 0, 0});
  adder.Add(LabelFields{text + 18, text + 34, 1, 0, 0});  // itself once more
  adder.Finish();
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.Name(2), "B");

  // A list that holds formats already takes no text.
  FileText more;
  more.bytes.reset(static_cast<char *>(std::malloc(1)));
  more.size = 0;
  EXPECT_FALSE(AttachLabelText(&list, &more));
  EXPECT_TRUE(more.bytes);
  clear_tapelist(&list);
  EXPECT_EQ(list.count, 0);
}

}  // namespace
