// The name scrambler that hides every text of the settings block and the tail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/layout.h"
#include "platform/stream.h"

namespace tessel {

// A stored string's length is one byte.
constexpr size_t kMaxStoredString = 255;

std::string Descramble(const std::string& stored, uint16_t seed = kScramblerSeed);
// The builder's direction: Descramble(Scramble(x)) == x.
std::string Scramble(const std::string& plain, uint16_t seed = kScramblerSeed);
// One length byte and that many bytes; missing bytes read as 0x20 fill.
std::string ReadScrambledString(Stream& s);
// The same, trimmed as most stored strings are.
std::string ReadTrimmed(Stream& s);

}  // namespace tessel
