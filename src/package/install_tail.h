// The install tail: records that follow the file data area, in this order.
// Each reader reads one whole record at the stream's position; a flag byte
// that cannot be read (the package has ended) counts as absent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tessel {

struct ProgramRecord {       // run-after-install (b) and autorun (c)
  bool present = false;
  std::string program;       // relative to the install folder
  bool has_parameters = false;
  std::string parameters;
};

struct VerbRecord {          // exe/dll (d), any-file (e), folder (f)
  bool present = false;
  std::string verb;
  uint8_t exe_only = 0;      // exe/dll record only
  bool has_argument = false;
  std::string argument;
  std::string program;
};

struct FileTypeRecord {      // g
  bool present = false;
  std::string extension;     // with its dot
  std::string description;
  std::string program;
};

struct KeyRemovalRecord {    // h, three of them
  bool present = false;
  uint8_t root = 0;
  std::string key_path;      // as stored, untrimmed
};

struct ShortcutRecord {
  std::string name;
  std::string target;
};

struct DesktopRecord {       // i
  bool present = false;
  ShortcutRecord shortcut;
};

struct GroupRecord {         // j; kind 1: Programs menu, 2: Start menu, else none
  uint8_t kind = 0;
  std::string name;
  std::vector<ShortcutRecord> shortcuts;
};

struct FileRemovalRecord {   // k, three of them
  bool present = false;
  uint8_t base = 0;
  std::string name;          // as stored, untrimmed
};

struct InstallTail {
  bool has_registration_list = false;
  std::string registration_list;  // text, one relative path per line
  ProgramRecord run_after;
  ProgramRecord autorun;
  VerbRecord exe_verb;
  VerbRecord any_verb;
  VerbRecord folder_verb;
  FileTypeRecord file_type;
  KeyRemovalRecord key_removals[3];
  DesktopRecord desktop;
  GroupRecord group;
  FileRemovalRecord file_removals[3];
};

// Readers. Strings come back trimmed except the two kept "as stored".
uint8_t ReadFlag(Stream& s);  // 0 when the package has ended
ProgramRecord ReadProgramRecord(Stream& s);
VerbRecord ReadVerbRecord(Stream& s, bool with_exe_only);
FileTypeRecord ReadFileTypeRecord(Stream& s);
KeyRemovalRecord ReadKeyRemovalRecord(Stream& s);
DesktopRecord ReadDesktopRecord(Stream& s);
GroupRecord ReadGroupRecord(Stream& s);
FileRemovalRecord ReadFileRemovalRecord(Stream& s);

}  // namespace tessel
