#include "dump_parts.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "codepage.h"
#include "package/strings.h"

namespace tessel {
namespace dump {

namespace {

class HostFile final : public Stream {
 public:
  HostFile(std::FILE* f, int64_t size) : f_(f), size_(size) {}
  ~HostFile() override { std::fclose(f_); }
  int64_t Read(void* buffer, int64_t count) override {
    if (count < 0) return -1;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(count), f_);
    if (got == 0 && std::ferror(f_)) return -1;
    position_ += static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
  }
  int64_t Write(const void*, int64_t) override { return -1; }
  bool Seek(int64_t position) override {
    if (position < 0 || fseeko(f_, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    position_ = position;
    return true;
  }
  int64_t Position() override { return position_; }
  int64_t Size() override { return size_; }
  bool Truncate() override { return false; }

 private:
  std::FILE* f_;
  int64_t size_;
  int64_t position_ = 0;
};

}  // namespace

bool IsCrcText(const std::string& text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

bool IsDecimalText(const std::string& text) {
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A size text the runtime can produce: its signed 32-bit decimal, so a file
// of 2 GiB or more has a "-" text.
bool IsSizeText(const std::string& text) {
  if (!text.empty() && text[0] == '-') {
    std::string digits = text.substr(1);
    return IsDecimalText(digits) && digits != "0" && ParseSignedDecimal(digits) <= (int64_t{1} << 31);
  }
  return IsDecimalText(text) && ParseSignedDecimal(text) < (int64_t{1} << 31);
}

// The bytes a size text stands for, when it is the runtime's form of 2 GiB or more.
void SetSize(Value& f, const std::string& size_text) {
  f.Set("size", size_text);
  if (IsSizeText(size_text) && size_text[0] == '-')
    f.Set("size_bytes", (int64_t{1} << 32) + ParseSignedDecimal(size_text));
}

// Stored bytes as hex, "43 61 66 E9".
std::string HexBytes(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Every string of the dump in `codepage` turned into UTF-8; a string that is
// not plain ASCII keeps its stored bytes beside it, as "<key>_bytes".
void DecodeTexts(Value& v, int codepage) {
  Value decoded = v.type() == Value::Type::kArray ? Value::Array() : Value::Object();
  for (const auto& m : v.Members()) {
    Value child = m.second;
    bool stored = child.type() == Value::Type::kString && !IsAscii(child.AsString());
    std::string bytes = stored ? child.AsString() : std::string();
    if (stored) child = Value(DecodeCodePage(codepage, bytes));
    if (!child.IsScalar()) DecodeTexts(child, codepage);
    if (v.type() == Value::Type::kArray) {
      decoded.Push(child);
    } else {
      decoded.Set(m.first, child);
      if (stored) decoded.Set(m.first + "_bytes", HexBytes(bytes));
    }
  }
  v = decoded;
}

// zlib's own words for a header it refuses; the runtime's inflater then gives
// no output and no message, unlike a data error further on.
bool IsHeaderError(const char* msg) {
  if (!msg) return false;
  std::string m = msg;
  return m == "incorrect header check" || m == "unknown compression method" || m == "invalid window size";
}

std::string N(int64_t v) { return DecimalText(v); }

// "3 bytes"; from 2 GiB on with the size text that stands for it.
std::string Bytes(uint64_t n) {
  std::string text = N(static_cast<int64_t>(n)) + " bytes";
  uint32_t low = static_cast<uint32_t>(n);
  if (SizeText(low) != N(low)) text += " (size text " + SizeText(low) + ")";
  return text;
}

}  // namespace dump

StreamPtr OpenHostFileForReading(const std::string& path, std::string* error) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    *error = path + ": not a regular file";
    return nullptr;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (fseeko(f, 0, SEEK_END) != 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    std::fclose(f);
    return nullptr;
  }
  int64_t size = static_cast<int64_t>(ftello(f));
  if (size < 0 || fseeko(f, 0, SEEK_SET) != 0) {
    *error = "cannot read " + path + ": not a seekable file";
    std::fclose(f);
    return nullptr;
  }
  return StreamPtr(new dump::HostFile(f, size));
}

}  // namespace tessel
