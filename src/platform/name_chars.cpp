#include "platform/name_chars.h"

namespace tessel {

namespace {

unsigned g_name_code_page;

}  // namespace

bool IsLeadByte(unsigned codepage, unsigned char c) {
  switch (codepage) {
    case 932:  // Shift JIS: the single-byte katakana A1..DF sit between the lead ranges
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
      return c >= 0x81 && c <= 0xFE;
    default:
      return false;
  }
}

void SetNameCodePage(unsigned codepage) { g_name_code_page = codepage; }
unsigned NameCodePage() { return g_name_code_page; }

size_t CharEnd(unsigned codepage, const std::string& text, size_t at) {
  return at + 1 < text.size() && IsLeadByte(codepage, static_cast<unsigned char>(text[at])) ? at + 2 : at + 1;
}

size_t FindLastChar(unsigned codepage, const std::string& text, const char* chars) {
  size_t found = std::string::npos;
  for (size_t i = 0; i < text.size(); i = CharEnd(codepage, text, i))
    for (const char* c = chars; *c; ++c)
      if (text[i] == *c) found = i;
  return found;
}

bool LastCharIs(unsigned codepage, const std::string& text, char c) {
  size_t last = 0;
  for (size_t i = 0; i < text.size(); i = CharEnd(codepage, text, i)) last = i;
  return !text.empty() && last + 1 == text.size() && text[last] == c;
}

size_t FindFirstChar(unsigned codepage, const std::string& text, const char* chars, size_t from) {
  for (size_t i = from; i < text.size(); i = CharEnd(codepage, text, i))
    for (const char* c = chars; *c; ++c)
      if (text[i] == *c) return i;
  return std::string::npos;
}

std::string LowerChars(unsigned codepage, const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); i = CharEnd(codepage, out, i))
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
  return out;
}

}  // namespace tessel
