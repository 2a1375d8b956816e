// The background window's gradient: band edges, band colours and the
// component numbers read from the hidden labels.
#include <gtest/gtest.h>

#include "platform/window_background.h"

namespace tessel {
namespace {

TEST(BackgroundBands, EveryRowBelongsToExactlyOneBand) {
  for (int h : {1, 2, 3, 100, 255, 256, 257, 511, 777, 1023, 1080, 1081}) {
    ASSERT_EQ(BandEdge(0, h), 0) << h;
    ASSERT_EQ(BandEdge(kBandCount, h), h) << h;
    std::vector<int> owners(h, 0);
    for (int k = 0; k < kBandCount; ++k) {
      int top = BandEdge(k, h), bottom = BandEdge(k + 1, h);
      ASSERT_LE(top, bottom) << "band " << k << " of height " << h;
      for (int y = top; y < bottom; ++y) ++owners[y];
    }
    for (int y = 0; y < h; ++y) ASSERT_EQ(owners[y], 1) << "row " << y << " of height " << h;
  }
}

TEST(BackgroundBands, EdgesRoundHalvesToEven) {
  struct {
    int k, height, edge;
  } cases[] = {
      {1, 100, 0},     // 0.39
      {2, 100, 1},     // 0.78
      {32, 100, 12},   // 12.5
      {96, 100, 38},   // 37.5
      {160, 100, 62},  // 62.5
      {224, 100, 88},  // 87.5
      {64, 100, 25},   // exact
      {64, 2, 0},      // 0.5
      {192, 2, 2},     // 1.5
      {1, 1080, 4},    // 4.22
      {3, 1080, 13},   // 12.66
      {128, 1081, 540},  // 540.5
      {255, 1081, 1077},  // 1076.77
  };
  for (const auto& c : cases) EXPECT_EQ(BandEdge(c.k, c.height), c.edge) << c.k << " of " << c.height;
}

TEST(BackgroundBands, BandHeightsForCommonClientHeights) {
  // 100 rows: bands of 0 or 1 row; 256 rows: one row each; 1080 rows: 4 or 5.
  struct {
    int height, low, high;
  } cases[] = {{100, 0, 1}, {256, 1, 1}, {1080, 4, 5}};
  for (const auto& c : cases) {
    for (int k = 0; k < kBandCount; ++k) {
      int rows = BandEdge(k + 1, c.height) - BandEdge(k, c.height);
      EXPECT_GE(rows, c.low) << k << " of " << c.height;
      EXPECT_LE(rows, c.high) << k << " of " << c.height;
    }
  }
}

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

TEST(BackgroundBands, ColoursFollowTheBandOnlyFor999) {
  struct {
    int64_t r, g, b;
    int k;
    uint32_t colour;
  } cases[] = {
      {999, 999, 999, 0, Rgb(255, 255, 255)},   // white at the top
      {999, 999, 999, 128, Rgb(127, 127, 127)}, // grey halfway
      {999, 999, 999, 255, Rgb(0, 0, 0)},       // black at the bottom
      {999, 0, 0, 0, Rgb(255, 0, 0)},           // full red at the top
      {999, 0, 0, 255, Rgb(0, 0, 0)},
      {0, 999, 0, 55, Rgb(0, 200, 0)},
      {0, 0, 999, 254, Rgb(0, 0, 1)},
      {300, 0, 0, 0, Rgb(44, 0, 0)},    // the low 8 bits
      {-1, 0, 0, 17, Rgb(255, 0, 0)},   // -1 is 255
      {256, 511, -256, 3, Rgb(0, 255, 0)},
      {1000, 998, -999, 9, Rgb(232, 230, 25)},  // only exactly 999 follows the band
      {12, 34, 56, 0, Rgb(12, 34, 56)},
      {12, 34, 56, 255, Rgb(12, 34, 56)},  // no 999: one colour for the whole window
  };
  for (const auto& c : cases)
    EXPECT_EQ(BandColour(c.k, c.r, c.g, c.b), c.colour) << c.r << "," << c.g << "," << c.b << " band " << c.k;
}

TEST(BackgroundBands, ComponentNumbersFromCaptions) {
  struct {
    const char* caption;
    int64_t number;
  } cases[] = {
      {"999", 999}, {"+12", 12}, {"-1", -1}, {"300", 300}, {"12abc", 12}, {"0999", 999},
      {"", 0},      {"abc", 0},  {"+", 0},   {"-", 0},     {"--5", 0},    {" 5", 0},
      {"5 ", 5},    {"Label7", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(BackgroundComponent(c.caption), c.number) << '"' << c.caption << '"';
}

}  // namespace
}  // namespace tessel
