#include "package/shared_folders.h"

namespace tessel {

namespace {

// One line per folder, "*" standing for any one part (a user's name).
constexpr char kSharedFolders[] =
    "program files\n"
    "program files (x86)\n"
    "progra~1\n"
    "progra~2\n"
    "windows\n"
    "winnt\n"
    "windows\\system32\n"
    "windows\\syswow64\n"
    "windows\\system\n"
    "users\n"
    "users\\*\n"
    "users\\*\\desktop\n"
    "documents and settings\n"
    "documents and settings\\*\n"
    "documents and settings\\*\\desktop\n"
    "programdata\n";

}  // namespace

bool IsSharedFolderBelowDrive(const std::string& below_drive) {
  for (const char* line = kSharedFolders; *line;) {
    const char* p = below_drive.c_str();
    for (;;) {
      if (*line == '*' && *p && *p != '\\') {
        while (*p && *p != '\\') ++p;
        ++line;
      } else if (*line == '\n' || *line != *p) {
        break;
      } else {
        ++line;
        ++p;
      }
    }
    if (*line == '\n' && !*p) return true;
    while (*line++ != '\n') {
    }
  }
  return false;
}

bool IsSharedInstallFolder(const std::string& folder) {
  std::string path;
  for (char c : folder) path += c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
  const char* p = path.c_str();
  if (p[0] == '\\' && p[1] == '\\' && (p[2] == '?' || p[2] == '.') && p[3] == '\\') p += 4;
  // A network share's root is its first two parts; a drive's, its letter.
  int root_parts = 0;
  if (p[0] && p[1] == ':') {
    p += 2;
  } else if (p[0] == '\\' && p[1] == '\\') {
    root_parts = 2;
  }
  std::string below;
  while (*p) {
    while (*p == '\\') ++p;
    const char* start = p;
    while (*p && *p != '\\') ++p;
    const char* end = p;
    while (end > start && (end[-1] == '.' || end[-1] == ' ')) --end;
    if (end == start) {
      // "..", or more dots: one step back; "." or only blanks: none.
      if (p - start >= 2 && start[0] == '.' && start[1] == '.') {
        size_t cut = below.rfind('\\');
        below.erase(cut == std::string::npos ? 0 : cut);
      }
      continue;
    }
    if (root_parts) {
      --root_parts;
      continue;
    }
    if (!below.empty()) below += '\\';
    below.append(start, end);
  }
  return root_parts || below.empty() || IsSharedFolderBelowDrive(below);
}

}  // namespace tessel
