// text_copy_test.cpp - The bounded text copy at and around its bound.

#include "text_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(TextCopy, CopiesWhatFitsAndSaysWhetherAllDid) {
  constexpr char kFill = '#';  // what the buffer held before the copy
  struct Case {
    const char *what;
    std::string source;  // its bytes, a zero byte among them allowed
    std::size_t size;    // the destination's size
    bool fits;
    std::string stored;  // the bytes before the terminator afterwards
  } const cases[] = {
      {"shorter than the room", "abc", 8, true, "abc"},
      {"exactly the room less the terminator", "abcdefg", 8, true, "abcdefg"},
      {"one byte too many: cut", "abcdefgh", 8, false, "abcdefg"},
      {"far too long: cut", std::string(300, 'z'), 8, false, "zzzzzzz"},
      {"empty", "", 8, true, ""},
      {"room for the terminator only", "a", 1, false, ""},
      {"empty into room for the terminator only", "", 1, true, ""},
      {"a zero byte is copied as it is", std::string("a\0b", 3), 8, true,
       std::string("a\0b", 3)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The source without a terminator of its own, in a block of exactly its
    // size, so that a read past it is caught under AddressSanitizer.
    auto source = std::make_unique<char[]>(c.source.size());
    c.source.copy(source.get(), c.source.size());
    std::string dest(c.size + 4, kFill);  // 4 bytes past the buffer, to see they stay
    EXPECT_EQ(VoCopyText(dest.data(), c.size, source.get(), c.source.size()), c.fits);
    EXPECT_EQ(dest.substr(0, c.stored.size()), c.stored);
    EXPECT_EQ(dest[c.stored.size()], '\0');
    EXPECT_EQ(dest.substr(c.stored.size() + 1),
              std::string(c.size + 3 - c.stored.size(), kFill));
  }
}

TEST(TextCopy, NoRoomWritesNothing) {
  char dest[2] = {'x', 'y'};
  EXPECT_FALSE(VoCopyText(dest, 0, "abc", 3));
  EXPECT_EQ(dest[0], 'x');
  EXPECT_EQ(dest[1], 'y');
}

}  // namespace
