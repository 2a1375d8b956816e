// What the package dump is built from: the host file it reads, the text
// rules of the values it shows, and the spool its notes and problems wait in.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "json.h"
#include "platform/stream.h"

namespace tessel {
namespace dump {

// Eight upper-case hex digits, as the file table writes a CRC.
bool IsCrcText(const std::string& text);
// Digits without a leading zero.
bool IsDecimalText(const std::string& text);

// A size text the runtime can produce: its signed 32-bit decimal, so a file
// of 2 GiB or more has a "-" text.
bool IsSizeText(const std::string& text);

// The bytes a size text stands for, when it is the runtime's form of 2 GiB or more.
void SetSize(Value& f, const std::string& size_text);

// Stored bytes as hex, "43 61 66 E9".
std::string HexBytes(const std::string& bytes);

// Every string of the dump in `codepage` turned into UTF-8; a string that is
// not plain ASCII keeps its stored bytes beside it, as "<key>_bytes".
void DecodeTexts(Value& v, int codepage);

// zlib's own words for a header it refuses; the runtime's inflater then gives
// no output and no message, unlike a data error further on.
bool IsHeaderError(const char* msg);

// The number as a decimal text.
std::string N(int64_t v);

// "3 bytes"; from 2 GiB on with the size text that stands for it.
std::string Bytes(uint64_t n);

// Notes and problems in the order they came: in memory while they are few,
// then in a temporary file, since a package of a million malformed entries
// has a million of them.
class Spool {
 public:
  ~Spool() {
    if (file_) std::fclose(file_);
  }
  void Add(int64_t at, const std::string& text) {
    ++count_;
    if (!file_ && (held_.size() < kHeldAtMost || !(file_ = std::tmpfile()))) {
      held_.emplace_back(at, text);
      return;
    }
    uint64_t length = text.size();
    std::fwrite(&at, sizeof at, 1, file_);
    std::fwrite(&length, sizeof length, 1, file_);
    std::fwrite(text.data(), 1, text.size(), file_);
  }
  size_t Size() const { return count_; }
  // Each one, in order, as {offset, `key`: text}.
  void Replay(const char* key, const std::function<void(const Value&)>& each) {
    for (const auto& h : held_) each(Item(h.first, h.second, key));
    if (!file_ || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return;
    int64_t at;
    uint64_t length;
    std::string text;
    while (std::fread(&at, sizeof at, 1, file_) == 1 && std::fread(&length, sizeof length, 1, file_) == 1) {
      text.resize(static_cast<size_t>(length));
      if (length && std::fread(&text[0], 1, text.size(), file_) != text.size()) break;
      each(Item(at, text, key));
    }
  }

 private:
  static constexpr size_t kHeldAtMost = 4096;
  static Value Item(int64_t at, const std::string& text, const char* key) {
    Value v = Value::Object();
    v.Set("offset", at);
    v.Set(key, text);
    return v;
  }
  std::vector<std::pair<int64_t, std::string>> held_;
  std::FILE* file_ = nullptr;
  size_t count_ = 0;
};

// How one compressed block decodes, as the runtime would use it.
struct BlockInfo {
  std::string status = "ok";
  bool full = false;          // decodes to its whole length N
  bool odd = false;           // anything but a clean decode or an honest N of 0
  uint32_t length_field = 0;  // N
  uint64_t produced = 0;      // of the first N bytes
  uint32_t crc = 0;           // CRC-32 of those bytes
  std::string text;           // the bytes, when kept
};

}  // namespace dump
}  // namespace tessel
