#include "package/scrambler.h"

#include "package/strings.h"

namespace tessel {

namespace {
uint16_t NextKey(uint16_t key, unsigned char stored) {
  return static_cast<uint16_t>((key + stored) * kScramblerMultiplier + kScramblerAddend);
}
}  // namespace

std::string Descramble(const std::string& stored, uint16_t seed) {
  std::string plain(stored.size(), '\0');
  uint16_t key = seed;
  for (size_t i = 0; i < stored.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(stored[i]);
    plain[i] = static_cast<char>(c ^ (key >> 8));
    key = NextKey(key, c);
  }
  return plain;
}

std::string Scramble(const std::string& plain, uint16_t seed) {
  std::string stored(plain.size(), '\0');
  uint16_t key = seed;
  for (size_t i = 0; i < plain.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(plain[i] ^ (key >> 8));
    stored[i] = static_cast<char>(c);
    key = NextKey(key, c);
  }
  return stored;
}

std::string ReadScrambledString(Stream& s) {
  // Bytes the file does not supply keep the blank fill and are descrambled
  // too; a missing length byte reads as an empty string.
  uint8_t length = 0;
  if (!ReadU8(s, &length)) return std::string();
  std::string stored(length, ' ');
  if (length) ReadExact(s, &stored[0], length);
  return Descramble(stored);
}

std::string ReadTrimmed(Stream& s) { return Trim(ReadScrambledString(s)); }

}  // namespace tessel
