// Name comparison the way Windows does it, for file names, registry keys and
// the sorted list box alike.
#pragma once
#include <string>

namespace tessel {

// The simulated system's ANSI code page. A byte 0x81..0xFE starts a two-byte
// character there, and the second byte of such a pair is never case-folded
// (GBK trail bytes include the ASCII letters).
constexpr unsigned kSimAnsiCodePage = 936;

// The key Windows sorts and compares by: ASCII letters upper-cased, the rest
// left as it is. Windows folds through its Unicode upper-case table; for the
// names an installer meets, ASCII folding gives the same answers.
std::string FoldName(const std::string& name);
bool SameName(const std::string& a, const std::string& b);
// Case-insensitive order, as NTFS listings, registry enumeration and sorted
// list boxes report.
bool NameLess(const std::string& a, const std::string& b);

}  // namespace tessel
