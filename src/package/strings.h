// Text rules shared by every reader: trimming, line splitting, decimal texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/decimal.h"  // ParseSignedDecimal
#include "platform/stream.h"

namespace tessel {

// Cuts at the first zero byte, then drops leading and trailing bytes <= 32.
std::string Trim(const std::string& text);
// ASCII letters only.
std::string LowerAscii(const std::string& text);
// Lines end at CR; an LF right after a CR belongs to the break; a lone LF stays
// inside its line; the text ends at its first zero byte; a last line without CR
// counts, and a CR at the very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text);
// The same rule over a stream read in pieces from its position, at most
// `limit` bytes of it, so a long text is walked without being held: one
// piece and the current line are all it keeps.
class LineReader {
 public:
  // Begins (again) at the source's position.
  void Start(Stream& source, int64_t limit);
  // The next line into *line; false after the last one. The text ends at a
  // zero byte, but the source is still read to the limit (or to a read that
  // fails or gives nothing), so a decoder behind it has seen all its bytes.
  bool Next(std::string* line);
  // The source gave out (a read failed or gave nothing) before the limit.
  bool Cut() const { return cut_; }

 private:
  // Set by Start (no initialisers: the stub pays for each at every reader).
  Stream* source_;
  int64_t left_;
  const char* at_;
  const char* end_;
  bool after_cr_;
  bool ended_;  // a zero byte was read
  bool cut_;
  char piece_[4096];
};
std::string DecimalText(int64_t value);
// A file's size as the runtime writes it and compares it: its low 32 bits as
// a signed decimal, so 3 GiB reads "-1073741824". Size texts are compared as
// text, so the writer stores exactly this form.
inline std::string SizeText(uint32_t size) { return DecimalText(static_cast<int32_t>(size)); }
// The text from the last "." on, or empty when there is none.
std::string Extension(const std::string& path);
// The text after the last backslash. The path helpers go by the characters
// of the name code page (platform/name_chars.h): a second byte 5C is no
// backslash.
std::string FileNamePart(const std::string& path);
// Up to and including the last backslash.
std::string FolderPart(const std::string& path);
std::string Quoted(const std::string& text);  // "text"
// Whether the last character is `c` (ASCII).
bool EndsWith(const std::string& text, char c);

}  // namespace tessel
