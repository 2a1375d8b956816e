// Names by character. In a double-byte code page the second byte of a
// character may be any byte from 0x40 up, "\" among them (ソ is 83 5C in 932,
// 功 is A5 5C in 950), so every test of a path's last character, every join
// and every split walks characters, never bytes. Bytes below 0x40 ("/", ":",
// ".", blank) are never a second byte, so they may still be found bytewise.
#pragma once
#include <string>

namespace tessel {

// Whether `c` starts a two-byte character in `codepage`: the ANSI code pages
// 932, 936, 949 and 950; every other one has one byte a character.
bool IsLeadByte(unsigned codepage, unsigned char c);

// The code page the runtime reads names in: the package's code-page word, or
// the system's ANSI code page without one. One per process, as Windows' own
// ANSI code page is; start-up sets it before any path is made.
void SetNameCodePage(unsigned codepage);
unsigned NameCodePage();

// Where the character that starts at `at` ends. A lead byte at the very end
// stands alone.
size_t CharEnd(unsigned codepage, const std::string& text, size_t at);
// The last of the ASCII characters `chars` in `text` (never a second byte),
// or npos.
size_t FindLastChar(unsigned codepage, const std::string& text, const char* chars);
// Whether the last character of `text` is the ASCII character `c`.
bool LastCharIs(unsigned codepage, const std::string& text, char c);
// The first of the ASCII characters `chars` at or after `from` (which starts
// a character), or npos.
size_t FindFirstChar(unsigned codepage, const std::string& text, const char* chars, size_t from = 0);
// ASCII letters lower-cased, second bytes left as they are.
std::string LowerChars(unsigned codepage, const std::string& text);

}  // namespace tessel
