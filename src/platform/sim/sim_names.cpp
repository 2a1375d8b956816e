#include "platform/sim/sim_names.h"

namespace tessel {

std::string FoldName(const std::string& name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < out.size()) {
      ++i;  // the trail byte stays as it is
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && FoldName(a) == FoldName(b);
}

bool NameLess(const std::string& a, const std::string& b) {
  // char_traits<char> orders bytes unsigned, as Windows does.
  return FoldName(a) < FoldName(b);
}

}  // namespace tessel
