#include "package/strings.h"

#include "platform/name_chars.h"

namespace tessel {

std::string Trim(const std::string& text) {
  size_t end = text.find('\0');
  if (end == std::string::npos) end = text.size();
  size_t begin = 0;
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

std::string LowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}


std::vector<std::string> SplitLines(const std::string& text) {
  MemoryStream source(text);
  LineReader reader;
  reader.Start(source, source.Size());
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(&line)) lines.push_back(line);
  return lines;
}

void LineReader::Start(Stream& source, int64_t limit) {
  source_ = &source;
  left_ = limit;
  at_ = end_ = piece_;
  after_cr_ = ended_ = cut_ = false;
}

bool LineReader::Next(std::string* line) {
  line->clear();
  bool started = false;
  for (;;) {
    if (at_ == end_) {
      int64_t want = left_ < int64_t{sizeof piece_} ? left_ : int64_t{sizeof piece_};
      int64_t got = want > 0 ? source_->Read(piece_, want) : 0;
      if (got <= 0) {
        if (want > 0) cut_ = true;
        break;
      }
      left_ -= got;
      at_ = piece_;
      end_ = piece_ + got;
    }
    char c = *at_++;
    bool lf_of_break = after_cr_ && c == '\n';
    after_cr_ = false;
    if (lf_of_break || ended_) continue;
    if (!c) {
      ended_ = true;
      if (started) return true;
      continue;
    }
    if (c == '\r') {
      after_cr_ = true;
      return true;
    }
    started = true;
    *line += c;
  }
  // A failed read ends the stream for good.
  left_ = 0;
  return started;
}

std::string DecimalText(int64_t value) {
  char buffer[24];
  int n = 0;
  bool negative = value < 0;
  // Negated as unsigned, since INT64_MIN has no positive int64_t.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Divided by 10 as 32 + 16 + 16 bits: 32-bit divisions only, so the stub
  // carries no 64-bit division helper.
  uint32_t high = static_cast<uint32_t>(v >> 32), low = static_cast<uint32_t>(v);
  do {
    // For 4294967296 high is 1 and low 0: middle is 65536, bottom 6 * 65536 = 393216, the digit 6,
    // and low becomes 6553 * 65536 + 39321 = 429496729.
    uint32_t rest = high % 10;
    high /= 10;
    uint32_t middle = rest << 16 | low >> 16;
    rest = middle % 10;
    uint32_t bottom = rest << 16 | (low & 0xFFFF);
    low = (middle / 10) << 16 | bottom / 10;
    buffer[n++] = static_cast<char>('0' + bottom % 10);
  } while (high | low);
  std::string out = negative ? "-" : "";
  while (n) out.push_back(buffer[--n]);
  return out;
}

std::string Extension(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string FileNamePart(const std::string& path) {
  size_t cut = FindLastChar(NameCodePage(), path, "\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderPart(const std::string& path) {
  size_t cut = FindLastChar(NameCodePage(), path, "\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool EndsWith(const std::string& text, char c) { return LastCharIs(NameCodePage(), text, c); }

}  // namespace tessel
