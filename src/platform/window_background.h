// The background window's gradient: 256 bands from the top down.
// Part of the window model (window_texts.h, window_layout.h,
// window_background.h): the windows described once, built by both backends
// and read by the logic. It sits beside ui.h, not in src/app, so the
// backends depend on nothing above the platform.
#pragma once
#include <cstdint>
#include <string>

namespace tessel {

constexpr int kBandCount = 256;
constexpr int64_t kFollowsBand = 999;  // a component that runs with the band value

// A component number as its caption gives it: optional sign, digits up to the
// first other character, 0 without digits.
int64_t BackgroundComponent(const std::string& caption);
// Top edge of band k (k = 0..256) in a client area of `height` rows:
// k * height / 256 rounded to the nearest integer, halves to even.
int BandEdge(int k, int height);
// 0x00BBGGRR colour of band k for the three component numbers.
uint32_t BandColour(int k, int64_t r, int64_t g, int64_t b);

}  // namespace tessel
