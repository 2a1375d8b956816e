// Name comparison the way Windows does it, for file names, registry keys and
// the sorted list box alike.
#pragma once
#include <string>

namespace tessel {

// The simulated system's ANSI code page: 936 unless a test or `tessel
// simulate` sets another. One for every simulated machine of the process,
// as Windows has one per system. A lead byte starts a two-byte character
// there (platform/name_chars.h), and the second byte of such a pair is never
// case-folded nor taken for a separator (GBK and Shift JIS second bytes
// include the ASCII letters and "\").
constexpr unsigned kSimAnsiCodePage = 936;
unsigned SimAnsiCodePage();
void SetSimAnsiCodePage(unsigned codepage);

// The key Windows sorts and compares by: ASCII letters upper-cased, the rest
// left as it is. Windows folds through its Unicode upper-case table; for the
// names an installer meets, ASCII folding gives the same answers.
std::string FoldName(const std::string& name);
bool SameName(const std::string& a, const std::string& b);
// Case-insensitive order, as NTFS listings, registry enumeration and sorted
// list boxes report.
bool NameLess(const std::string& a, const std::string& b);

}  // namespace tessel
