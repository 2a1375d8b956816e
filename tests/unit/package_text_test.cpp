// Text rules and the name scrambler: the bytes every reader depends on.
#include <gtest/gtest.h>

#include "package/scrambler.h"
#include "package/strings.h"

namespace tessel {
namespace {

TEST(Scrambler, MatchesTheSharedCheckValue) {
  EXPECT_EQ(Scramble("clwhite"), std::string("\xc0\xd7\x9f\xb2\xea\xfc\x7a"));
  EXPECT_EQ(Descramble(std::string("\xc0\xd7\x9f\xb2\xea\xfc\x7a")), "clwhite");
}

TEST(Scrambler, EveryStringStartsFromTheSeed) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(Descramble(Scramble(all)), all);
  // The key runs on the stored byte, so equal prefixes scramble equally.
  EXPECT_EQ(Scramble("abcdef").substr(0, 3), Scramble("abc"));
}

TEST(Scrambler, ReadsLengthPrefixedStringsAndFillsMissingBytes) {
  std::string stored = Scramble("hello");
  MemoryStream s(std::string(1, '\x05') + stored + std::string(1, '\0'));
  EXPECT_EQ(ReadScrambledString(s), "hello");
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(ReadScrambledString(s), "");  // length 0 takes one byte
  EXPECT_EQ(s.Position(), 7);
  EXPECT_EQ(ReadScrambledString(s), "");  // nothing left at all

  // Cut short: the missing bytes descramble the blank fill at their place.
  MemoryStream cut(std::string(1, '\x05') + stored.substr(0, 2));
  std::string expected = Descramble(stored.substr(0, 2) + "   ");
  EXPECT_EQ(ReadScrambledString(cut), expected);
  EXPECT_EQ(expected.substr(0, 2), "he");
}

TEST(TextRules, Trim) {
  struct Case { std::string in, out; } cases[] = {
      {"  Title  ", "Title"},
      {"\t\r\nx y\x01", "x y"},
      {std::string("ab\0cd", 5), "ab"},
      {std::string("\0ab", 3), ""},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Trim(c.in), c.out) << c.in;
}

TEST(TextRules, SplitLines) {
  using Lines = std::vector<std::string>;
  struct Case { std::string in; Lines out; } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb", {"a\nb"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"", {}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {"a\r\r\n", {"a", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.in), c.out) << c.in;
}

// The reader takes its source in 4 KiB pieces: a break split between two
// pieces is still one break, and after a zero byte the source is still read
// to the end (a decoder behind it must see all its bytes), with no more lines.
TEST(TextRules, LineReaderAcrossItsPieces) {
  for (size_t at : {4094u, 4095u, 4096u, 8191u}) {
    std::string first(at, 'x');
    for (const std::string& tail : {std::string("\r\nb"), std::string("\rb"), std::string("\r\n\r\n")}) {
      std::string text = first + tail;
      MemoryStream source(text);
      LineReader reader;
      reader.Start(source, source.Size());
      std::vector<std::string> got;
      for (std::string line; reader.Next(&line);) got.push_back(line);
      EXPECT_EQ(got, SplitLines(text)) << at;
      EXPECT_EQ(got.front(), first) << at;
      EXPECT_EQ(got.size(), 2u) << at;
    }
  }
  std::string text = "a\r\n" + std::string(1, '\0') + std::string(10000, 'z') + "\r\nc";
  MemoryStream source(text);
  LineReader reader;
  reader.Start(source, 9000);
  std::string line;
  EXPECT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, "a");
  EXPECT_FALSE(reader.Next(&line));
  EXPECT_FALSE(reader.Next(&line));
  EXPECT_EQ(source.Position(), 9000) << "read through to the limit, and no further";
}

TEST(TextRules, SignedDecimalStopsAtTheFirstNonDigit) {
  struct Case { const char* in; int64_t out; } cases[] = {
      {"123", 123}, {"+7", 7}, {"-12x", -12}, {"", 0}, {"x1", 0}, {" 5", 0}, {"12|3", 12}, {"-", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSignedDecimal(c.in), c.out) << c.in;
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(-2147483648LL), "-2147483648");
  EXPECT_EQ(DecimalText(4294967295LL), "4294967295");
  // Past 32 bits the digits come from three partial divisions each.
  EXPECT_EQ(DecimalText(4294967296LL), "4294967296");
  EXPECT_EQ(DecimalText(1000000000000000000LL), "1000000000000000000");
  EXPECT_EQ(DecimalText(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(DecimalText(INT64_MAX), "9223372036854775807");
}

TEST(TextRules, PathParts) {
  EXPECT_EQ(Extension("a\\b.TXT"), ".TXT");
  EXPECT_EQ(Extension("noext"), "");
  EXPECT_EQ(Extension("a.b\\c"), ".b\\c");  // the last dot, as the installer compares it
  EXPECT_EQ(FileNamePart("C:\\x\\y.exe"), "y.exe");
  EXPECT_EQ(FolderPart("C:\\x\\y.exe"), "C:\\x\\");
  EXPECT_EQ(FolderPart("y.exe"), "");
  EXPECT_EQ(Quoted("%1"), "\"%1\"");
}

}  // namespace
}  // namespace tessel
