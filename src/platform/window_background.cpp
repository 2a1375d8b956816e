/*
 * Computes a gradient's band edges and band colours, with a band value of 255 in band 0 falling to
 * 0 in band 255.
 */
#include "platform/window_background.h"

#include "platform/decimal.h"

namespace tessel {

namespace {

uint32_t Component(int64_t number, int band_value) {
  // The marker is tested before masking, since 999 & 0xFF would give 231.
  return number == kFollowsBand ? static_cast<uint32_t>(band_value)
                                : static_cast<uint32_t>(number) & 0xFF;
}

}  // namespace

int64_t BackgroundComponent(const std::string& caption) { return ParseSignedDecimal(caption.c_str()); }

int BandEdge(int k, int height) {
  int64_t scaled = static_cast<int64_t>(k) * height;
  int64_t q = scaled / kBandCount, rem = scaled % kBandCount;
  // A half goes to the even neighbour: height 128 gives 0 for k = 1 (0.5) and 2 for k = 3 (1.5).
  if (rem > kBandCount / 2 || (rem == kBandCount / 2 && (q & 1))) ++q;
  return static_cast<int>(q);
}

uint32_t BandColour(int k, int64_t r, int64_t g, int64_t b) {
  int v = kBandCount - 1 - k;
  return Component(r, v) | Component(g, v) << 8 | Component(b, v) << 16;
}

}  // namespace tessel
