// line_piece_test.cpp - Cutting texts into line pieces, ReadLine() and
// EraseSpace().

#include "line_piece.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The pieces of a text as the standard line read gives them: fgets into a
// buffer of nSize bytes, the first line feed dropped.
std::vector<std::string> PiecesByFgets(std::string text, int nSize) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::FILE *fp = fmemopen(text.data(), text.size(), "r");
  std::vector<char> buf(static_cast<std::size_t>(nSize));
  long before = 0;
  while (std::fgets(buf.data(), nSize, fp) != nullptr) {
    long after = std::ftell(fp);
    std::string piece(buf.data(), static_cast<std::size_t>(after - before));
    if (!piece.empty() && piece.back() == '\n') piece.pop_back();
    out.push_back(piece);
    before = after;
  }
  std::fclose(fp);
  return out;
}

TEST(LinePiece, CutsAsTheStandardLineReadDoes) {
  std::vector<std::string> texts = {"",
                                    "\n",
                                    "a",
                                    "a\n\nb\n",
                                    std::string(1022, 'x') + "\n",
                                    std::string(1023, 'x') + "\n",
                                    std::string(1024, 'x') + "\n",
                                    std::string(3000, 'y') + "\nz"};
  std::string zeros = std::string("ab\0cd\n", 6) + std::string(1500, '\0') + "\nend";
  texts.push_back(zeros);
  // Every byte value beside line feeds.
  std::string all;
  for (int b = 0; b < 256; ++b) all += std::string(1, static_cast<char>(b)) + "\n\x0b\x8a";
  texts.push_back(all);
  for (const std::string &text : texts) {
    PieceCutter cutter(text.data(), text.size());
    std::vector<std::string> pieces;
    LinePiece piece;
    while (cutter.Next(&piece)) {
      pieces.emplace_back(piece.data, piece.length);
      EXPECT_EQ(piece.visible, std::strlen(pieces.back().c_str()));
      EXPECT_LE(piece.length, kLinePieceMax);
    }
    EXPECT_EQ(pieces, PiecesByFgets(text, static_cast<int>(kLineBufferSize)))
        << text.size() << " bytes";
  }
}

TEST(LinePiece, ReadLineAndEraseSpace) {
  char text[64] = " Copies \t= {\"1 ~ 9\"}\r";
  EXPECT_EQ(EraseSpace(text), text);
  EXPECT_STREQ(text, "Copies={\"1~9\"}\r");

  // A line longer than the buffer arrives in pieces; a smaller buffer cuts
  // smaller pieces.
  std::string data = std::string(1030, 'a') + "\nshort\n";
  PieceCutter lines(data.data(), data.size());
  char line[kLineBufferSize];
  ASSERT_NE(ReadLine(line, sizeof line, &lines), nullptr);
  EXPECT_EQ(std::strlen(line), 1023U);
  ASSERT_NE(ReadLine(line, 4, &lines), nullptr);
  EXPECT_STREQ(line, "aaa");
  ASSERT_NE(ReadLine(line, sizeof line, &lines), nullptr);
  EXPECT_STREQ(line, "aaaa");
  ASSERT_NE(ReadLine(line, sizeof line, &lines), nullptr);
  EXPECT_STREQ(line, "short");
  EXPECT_EQ(ReadLine(line, sizeof line, &lines), nullptr);
}

}  // namespace
