#include "platform/decimal.h"

namespace tessel {

int64_t ParseSignedDecimal(const char* text) {
  size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int64_t value = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    // Saturate rather than overflow on absurd lengths.
    if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace tessel
