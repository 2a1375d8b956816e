// The decimal rule of every number the program reads as text: the package's
// file sizes and block lengths as well as the background's captions. It sits
// here, below both, so the window model needs nothing from src/package.
#pragma once
#include <cstdint>
#include <string>

namespace tessel {

// Optional sign, then digits up to the first other character; none gives 0.
int64_t ParseSignedDecimal(const char* text);
inline int64_t ParseSignedDecimal(const std::string& text) { return ParseSignedDecimal(text.c_str()); }

}  // namespace tessel
