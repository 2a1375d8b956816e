/*
 * Folds names to upper case one whole character at a time under a process-wide code page, and
 * compares and orders them by the folded result. A folded key kept from before a code page change
 * may no longer match.
 */
#include "platform/sim/sim_names.h"

#include "platform/name_chars.h"

namespace tessel {

namespace {

unsigned g_ansi_code_page = kSimAnsiCodePage;

}  // namespace

unsigned SimAnsiCodePage() { return g_ansi_code_page; }
void SetSimAnsiCodePage(unsigned codepage) { g_ansi_code_page = codepage; }

std::string FoldName(const std::string& name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); i = CharEnd(g_ansi_code_page, out, i)) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');  // second bytes stay as they are
  }
  return out;
}

bool SameName(const std::string& a, const std::string& b) {
  // Folding keeps the length, so names of unequal size cannot match.
  return a.size() == b.size() && FoldName(a) == FoldName(b);
}

bool NameLess(const std::string& a, const std::string& b) {
  // char_traits<char> orders bytes unsigned, as Windows does.
  return FoldName(a) < FoldName(b);
}

}  // namespace tessel
