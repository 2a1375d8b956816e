// The settings table's own reader, for the tests: the stub reads the items in
// line at start-up (src/app/load_package.cpp says why), and a unit test holds
// that reading to this one.
#pragma once
#include <cstdint>
#include <utility>

#include "package/blocks.h"
#include "package/scrambler.h"
#include "package/settings.h"

namespace tessel {
namespace testing {

// Reads items `first` to `last` at the stream's position into `block`; an
// optional item is read when its flag, read before it, is 1. No read is
// checked: a package that ends early gives what ReadU8 and
// ReadScrambledString give (0, blanks), as at start-up.
inline void ReadSettingsItems(Platform& platform, Stream& s, SettingsBlock* block, uint8_t first, uint8_t last) {
  for (const SettingsField& f : kSettingsFields) {
    if (f.item < first || f.item > last || !IsPresent(f, *block)) continue;
    switch (f.encoding) {
      case ItemEncoding::kString: block->*f.text = ReadScrambledString(s); break;
      case ItemEncoding::kTrimmed: block->*f.text = ReadTrimmed(s); break;
      case ItemEncoding::kByte: {
        uint8_t value = 0;
        ReadU8(s, &value);
        block->*f.byte = value;
        break;
      }
      case ItemEncoding::kSizedBlock: block->*f.text = std::move(ReadSizedBlock(platform, s)->Bytes()); break;
    }
  }
}

}  // namespace testing
}  // namespace tessel
