#include "viewer/text_conversion.h"

#include <cstring>

namespace tessel {

namespace {

constexpr unsigned kGbkPage = 936;
constexpr unsigned kBig5Page = 950;

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Compares `count` bytes at `at` with a lower-case pattern, ASCII letters
// case-insensitively.
bool MatchesAt(const std::string& text, size_t at, const char* pattern, size_t count) {
  for (size_t k = 0; k < count; ++k)
    if (LowerChar(text[at + k]) != pattern[k]) return false;
  return true;
}

// Both markup passes stop at the first zero byte, as the C string they walk does.
size_t TextLength(const std::string& text) {
  size_t zero = text.find('\0');
  return zero == std::string::npos ? text.size() : zero;
}

struct Entity {
  const char* name;  // the characters after "&", lower case
  const char* output;
};

// By the length of the name: three, four, then five characters after the "&".
const Entity kEntities[] = {
    {"lt;", "<"},     {"gt;", ">"},     {"amp;", "&"},
    {"copy;", "@"},   {"quot;", "''"},  {"nbsp;", " "},
};

}  // namespace

std::string JoinLines(const std::string& data) {
  std::string out;
  out.reserve(data.size());
  size_t i = 0;
  const size_t n = data.size();
  while (i < n) {
    size_t end = data.find('\r', i);
    if (end == std::string::npos) end = n;
    if (end > i && data[i] == '\0') break;
    const char* line = data.data() + i;
    const void* zero = std::memchr(line, '\0', end - i);
    out.append(line, zero ? static_cast<const char*>(zero) - line : end - i);
    i = end + 1;
    if (i < n && data[i] == '\n') ++i;
  }
  return out;
}

std::string StripTags(const std::string& text) {
  const size_t n = TextLength(text);
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '<') {
      out += text[i];
      continue;
    }
    size_t close = text.find('>', i + 1);
    out += '\r';
    if (close == std::string::npos || close >= n) break;
    i = close;
  }
  return out;
}

std::string ReplaceEntities(const std::string& text) {
  const size_t n = TextLength(text);
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    size_t after = n - i - 1;  // characters left after the "&"
    if (after == 0 || !std::strchr("clgqan", LowerChar(text[i + 1]))) {
      out.append(text, i, after == 0 ? 1 : 2);
      i += 2;
      continue;
    }
    // Try names of three, four and five characters in turn; the text may end
    // before a longer candidate is complete.
    const char* output = nullptr;
    size_t taken = 0;
    bool complete = true;
    for (size_t length = 3; length <= 5 && !output; ++length) {
      if (after < length) {
        complete = false;
        break;
      }
      taken = length;
      for (const Entity& e : kEntities)
        if (std::strlen(e.name) == length && MatchesAt(text, i + 1, e.name, length)) output = e.output;
    }
    if (!complete) {
      out.append(text, i, n - i);
      break;
    }
    if (output) {
      out += output;
    } else {
      out.append(text, i, taken + 1);
    }
    i += taken + 1;
  }
  return out;
}

std::string ConvertLanguage(Text& text, const std::string& input, LanguageSet language) {
  switch (language) {
    case LanguageSet::kGb:
      return text.MapScript(text.ConvertCodePage(input, kBig5Page, kGbkPage), true);
    case LanguageSet::kBig5:
      return text.MapScript(text.ConvertCodePage(input, kGbkPage, kBig5Page), false);
    case LanguageSet::kNone:
      break;
  }
  return input;
}

}  // namespace tessel
