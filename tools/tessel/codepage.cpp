/*
 * Converts text between UTF-8 and a package's ANSI code page through iconv, and words the reasons
 * when that fails. Convert makes the iconv calls and reports the offset where it stopped: encoding
 * uses it to name the character at fault, decoding to escape one byte and go on behind it. Hints
 * are found by trying the known code pages in turn. Each conversion opens and closes its own
 * descriptor, so no state passes from one call to the next.
 */
#include "codepage.h"

#include <iconv.h>

#include <cstdio>

#include "package/layout.h"

namespace tessel {

namespace {

struct NamedCodePage {
  int codepage;
  const char* name;
};

// The ANSI code pages of Windows, in the order a hint names them.
const NamedCodePage kCodePages[] = {
    {1252, "Western European"}, {1250, "Central European"}, {1251, "Cyrillic"},
    {1253, "Greek"},            {1254, "Turkish"},          {1257, "Baltic"},
    {1255, "Hebrew"},           {1256, "Arabic"},           {1258, "Vietnamese"},
    {874, "Thai"},              {936, "Simplified Chinese"}, {950, "Traditional Chinese"},
    {932, "Japanese"},          {949, "Korean"},
};

// iconv from `from` to `to`; false at the first byte sequence that does not
// convert, with `*stopped` its offset in `in`.
bool Convert(const std::string& from, const std::string& to, const std::string& in, std::string* out,
             size_t* stopped) {
  // iconv_open takes the target encoding first, the reverse of this function's parameters.
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *stopped = 0;
    return false;
  }
  std::string source = in;
  // Four bytes for each input byte cover the widest case, ASCII to UTF-32: "abc" needs 12 and gets
  // 20. The spare 8 keep the buffer non-empty for empty input.
  out->assign(in.size() * 4 + 8, '\0');
  char* src = source.empty() ? nullptr : &source[0];
  size_t src_left = source.size();
  char* dst = &(*out)[0];
  size_t dst_left = out->size();
  // The second call, without input, makes iconv write out what it still holds back; without it the
  // end of a text could be lost.
  bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  // Done on failure too: the part converted so far stays in `out`, and DecodeCodePage prints it.
  out->resize(out->size() - dst_left);
  *stopped = source.size() - src_left;
  return ok;
}

std::string IconvName(int codepage) { return "CP" + std::to_string(codepage); }

// Length of the UTF-8 sequence that starts with `lead`.
size_t SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Example: "aЖ" into 1252 stops at offset 1, where the lead byte 0xD0 announces two bytes, so
// `bad` becomes "Ж".
Encoded EncodeCodePage(int codepage, const std::string& utf8) {
  Encoded e;
  size_t stopped = 0;
  e.ok = Convert("UTF-8", IconvName(codepage), utf8, &e.bytes, &stopped);
  if (e.ok) return e;
  e.bytes.clear();
  // Tell "no form in the code page" from "not UTF-8 at all".
  std::string check;
  size_t bad_at = 0;
  if (stopped < utf8.size() && Convert("UTF-8", "UTF-32LE", utf8, &check, &bad_at))
    e.bad = utf8.substr(stopped, SequenceLength(static_cast<unsigned char>(utf8[stopped])));
  return e;
}

// Without a code page the advice is to set one; after that, an empty `bad` means broken UTF-8, and
// otherwise the character is named.
std::string EncodeFailure(int codepage, const std::string& utf8, const Encoded& e, const std::string& named) {
  const std::string text = named.empty() ? "\"" + utf8 + "\"" : named;
  if (!codepage) {
    std::string hint = SuggestCodePages(utf8);
    return text + " is not plain ASCII: say at the top of the manifest which ANSI code page the " +
           "package is for" + (hint.empty() ? std::string() : " (" + hint + ")") +
           "; Windows shows the texts and makes the names through it";
  }
  if (e.bad.empty()) return text + " is not UTF-8 text";
  return text + ": the character \"" + e.bad + "\" (" + CodePointText(e.bad) +
         ") has no form in code page " + std::to_string(codepage);
}

// "é" fits 1252, 1250 and 1254, and the next match, 1257, only adds ", ...": "codepage = 1252 for
// Western European or 1250 for Central European or 1254 for Turkish, ...".
std::string SuggestCodePages(const std::string& utf8) {
  std::string hint;
  int found = 0;
  for (const NamedCodePage& c : kCodePages) {
    if (!EncodeCodePage(c.codepage, utf8).ok) continue;
    if (found == 3) return hint + ", ...";
    hint += (found ? " or " : "codepage = ") + std::to_string(c.codepage) + " for " + c.name;
    ++found;
  }
  return hint;
}

// Each round decodes as far as it can, escapes one byte and starts again behind it. With code page
// 0, the bytes 61 E9 62 give "a", then "\xE9", then "b".
std::string DecodeCodePage(int codepage, const std::string& bytes) {
  std::string out;
  size_t at = 0;
  while (at < bytes.size()) {
    std::string piece = bytes.substr(at), part;
    size_t stopped = 0;
    bool ok;
    if (codepage) {
      ok = Convert(IconvName(codepage), "UTF-8", piece, &part, &stopped);
    } else {
      while (stopped < piece.size() && static_cast<unsigned char>(piece[stopped]) < 0x80) ++stopped;
      part = piece.substr(0, stopped);
      ok = stopped == piece.size();
    }
    out += part;
    if (ok) break;
    at += stopped;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[at]));
    out += escaped;
    ++at;
  }
  return out;
}

int RecordedCodePage(const std::string& first_bytes) {
  const size_t at = static_cast<size_t>(kCodePageRecordOffset);
  if (first_bytes.size() < at + 4 || first_bytes.compare(at + 2, 2, kCodePageTag) != 0) return 0;
  // Low byte first: E4 04 reads as 0x04E4, which is 1252.
  return static_cast<unsigned char>(first_bytes[at]) | static_cast<unsigned char>(first_bytes[at + 1]) << 8;
}

std::string CodePointText(const std::string& utf8) {
  std::string wide;
  size_t stopped = 0;
  if (utf8.empty() || !Convert("UTF-8", "UTF-32LE", utf8.substr(0, SequenceLength(utf8[0])), &wide, &stopped) ||
      wide.size() < 4)
    return "U+?";
  const unsigned char* w = reinterpret_cast<const unsigned char*>(wide.data());
  // Puts the UTF-32LE bytes together by hand, so the result does not depend on the host's byte
  // order.
  unsigned value = w[0] | (w[1] << 8) | (w[2] << 16) | (static_cast<unsigned>(w[3]) << 24);
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", value);
  return text;
}

}  // namespace tessel
