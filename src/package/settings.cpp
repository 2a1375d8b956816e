/*
 * Fills a settings block by walking the field table in order and storing each value through the
 * field's member pointer.
 */
#include "package/settings.h"

#include "package/blocks.h"
#include "package/scrambler.h"

namespace tessel {

void ReadSettingsItems(Platform& platform, Stream& s, SettingsBlock* block, uint8_t first, uint8_t last) {
  for (const SettingsField& f : kSettingsFields) {
    // Both bounds are inclusive: 3 and 5 read items 3, 4 and 5. A skipped field consumes no bytes.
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

}  // namespace tessel
