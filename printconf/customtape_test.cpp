// customtape_test.cpp - The custom label list and the custom label line parse.

#include "customtape.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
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
      {"VoL653E01D1A2B3/Shelf", 0, "", ""},                      // 101 > scratch
      {"VoL643E01D1A2B3/Shelf", 1, "Shelf", "VoL643E01D1A2B3"},  // 100 fits
      {"xxVoL023E01D1A2B3/ab VoL", 1, "ab", "VoL023E01D1A2B3"},
      {"VoL053E01D1A2B3/Sh\nelf", 1, "Sh", "VoL053E01D1A2B3"},  // line ends first
      {"VoL05\n789ABCDEF/Shelf", 1, "", "VoL05\n789ABCDEF"},    // ...inside the id
      {"VoL", 0, "", ""},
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
  EXPECT_EQ(list.Name(0), "A");
  EXPECT_EQ(list.Identifier(0), "VoL0101001000001");
  EXPECT_EQ(list.Identifier(1), "VoL0101001000002");
  EXPECT_EQ(std::string(list.Name(2)), std::string(32, 'n'));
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
  EXPECT_EQ(list.Name(kCount - 1), "n199999");
  clear_tapelist(&list);
}

// The list's texts as (name, identifier) pairs, in list order.
std::vector<std::pair<std::string, std::string>> Contents(const TapeList &list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int k = 0; k < list.count; ++k) out.emplace_back(list.Name(k), list.Identifier(k));
  return out;
}

// A batch must leave exactly what adding its formats one by one leaves:
// file order, the first of equal names or identifiers, over-long fields
// passed over, whether the list already held elements or not.
TEST(StagedTapes, AddUpAsOneByOne) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> before, staged, after;
  } cases[] = {
      {"nothing staged", {{"A", "i1"}}, {}, {}},
      {"one into an empty list", {}, {{"A", "i1"}}, {}},
      {"duplicates within the batch",
       {},
       {{"A", "i1"}, {"B", "i2"}, {"A", "i3"}, {"C", "i2"}, {"D", "i4"}, {"D", "i4"}},
       {}},
      {"duplicates of earlier elements",
       {{"A", "i1"}, {"B", "i2"}},
       {{"B", "i9"}, {"Z", "i1"}, {"C", "i3"}},
       {{"C", "i8"}, {"E", "i3"}, {"F", "i5"}}},
      {"a dropped format does not hold its other field",
       {},
       {{"A", "i1"}, {"A", "i2"}, {"B", "i2"}},
       {}},
      {"empty and longest fields, over-long ones passed over",
       {},
       {{"", ""},
        {std::string(32, 'n'), std::string(32, 'i')},
        {std::string(33, 'x'), "i7"},
        {"y", std::string(33, 'j')},
        {"x", "i7"}},
       {{std::string(32, 'n'), "other"}}},
  };
  for (const Case &c : cases) {
    TapeList batch{}, single{};
    for (const auto &[name, id] : c.before) {
      add_tape(&batch, name.c_str(), id.c_str());
      add_tape(&single, name.c_str(), id.c_str());
    }
    for (const auto &[name, id] : c.staged) {
      int staged = StageTape(&batch, name.data(), name.size(), id.data(), id.size());
      int added = add_tape(&single, name.c_str(), id.c_str());
      EXPECT_EQ(staged, added == -1 ? -1 : 0) << c.what << ": " << name;
    }
    EXPECT_EQ(batch.count, static_cast<int>(c.before.size())) << c.what;  // not yet added
    EXPECT_EQ(AddStagedTapes(&batch), single.count) << c.what;
    // Single additions after a batch see everything the batch added.
    for (const auto &[name, id] : c.after)
      EXPECT_EQ(add_tape(&batch, name.c_str(), id.c_str()),
                add_tape(&single, name.c_str(), id.c_str()))
          << c.what << ": " << name;
    EXPECT_EQ(Contents(batch), Contents(single)) << c.what;
    clear_tapelist(&batch);
    clear_tapelist(&single);
    EXPECT_EQ(batch.count, 0);
  }
}

TEST(StagedTapes, ManyWithDuplicatesStayInOrder) {
  // Every seventh format repeats an earlier name, every eleventh an earlier
  // identifier; the arena moves many times while they are staged.
  constexpr int kCount = 60000;
  TapeList list{};
  std::vector<std::pair<std::string, std::string>> expected;
  std::set<std::string> names, ids;
  char name[32], id[32];
  for (int i = 0; i < kCount; ++i) {
    std::snprintf(name, sizeof name, "Label %d", i % 7 == 6 ? i / 2 : i);
    std::snprintf(id, sizeof id, "VoL%012X", i % 11 == 10 ? i / 3 : i);
    ASSERT_EQ(StageTape(&list, name, std::strlen(name), id, std::strlen(id)), 0);
    if (!names.count(name) && !ids.count(id)) {
      names.insert(name);
      ids.insert(id);
      expected.emplace_back(name, id);
    }
  }
  EXPECT_EQ(AddStagedTapes(&list), static_cast<int>(expected.size()));
  EXPECT_EQ(Contents(list), expected);
  // Both indexes are rebuilt for the next single addition.
  EXPECT_EQ(add_tape(&list, "Label 3", "fresh"), list.count);
  EXPECT_EQ(add_tape(&list, "fresh", "VoL000000000003"), list.count);
  EXPECT_EQ(add_tape(&list, "fresh", "fresh"), static_cast<int>(expected.size()) + 1);
  clear_tapelist(&list);
}

TEST(StagedTapes, SingleAdditionAddsWhatIsStagedFirst) {
  TapeList list{};
  ASSERT_EQ(StageTape(&list, "A", 1, "i1", 2), 0);
  ASSERT_EQ(StageTape(&list, "B", 1, "i2", 2), 0);
  EXPECT_EQ(add_tape(&list, "A", "i3"), 2);  // the staged A came first
  EXPECT_EQ(add_tape(&list, "C", "i3"), 3);
  EXPECT_EQ(Contents(list), (std::vector<std::pair<std::string, std::string>>{
                                {"A", "i1"}, {"B", "i2"}, {"C", "i3"}}));
  clear_tapelist(&list);
}

}  // namespace
