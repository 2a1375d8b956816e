#include "package/install_tail.h"

#include "package/scrambler.h"
#include "package/strings.h"

namespace tessel {

uint8_t ReadFlag(Stream& s) {
  uint8_t flag = 0;
  return ReadU8(s, &flag) ? flag : 0;
}

ProgramRecord ReadProgramRecord(Stream& s) {
  ProgramRecord r;
  if (ReadFlag(s) != 1) return r;
  r.present = true;
  r.program = ReadTrimmed(s);
  r.has_parameters = ReadFlag(s) == 1;
  if (r.has_parameters) r.parameters = ReadTrimmed(s);
  return r;
}

VerbRecord ReadVerbRecord(Stream& s, bool with_exe_only) {
  VerbRecord r;
  if (ReadFlag(s) != 1) return r;
  r.present = true;
  r.verb = ReadTrimmed(s);
  if (with_exe_only) r.exe_only = ReadFlag(s);
  r.has_argument = ReadFlag(s) == 1;
  if (r.has_argument) r.argument = ReadTrimmed(s);
  r.program = ReadTrimmed(s);
  return r;
}

FileTypeRecord ReadFileTypeRecord(Stream& s) {
  FileTypeRecord r;
  if (ReadFlag(s) != 1) return r;
  r.present = true;
  r.extension = ReadTrimmed(s);
  r.description = ReadTrimmed(s);
  r.program = ReadTrimmed(s);
  return r;
}

KeyRemovalRecord ReadKeyRemovalRecord(Stream& s) {
  KeyRemovalRecord r;
  if (ReadFlag(s) != 1) return r;
  r.present = true;
  r.root = ReadFlag(s);
  r.key_path = ReadScrambledString(s);
  return r;
}

DesktopRecord ReadDesktopRecord(Stream& s) {
  DesktopRecord r;
  if (ReadFlag(s) != 1) return r;
  r.present = true;
  r.shortcut.name = ReadTrimmed(s);
  r.shortcut.target = ReadTrimmed(s);
  return r;
}

GroupRecord ReadGroupRecord(Stream& s) {
  GroupRecord r;
  r.kind = ReadFlag(s);
  if (r.kind != 1 && r.kind != 2) return r;
  r.name = ReadTrimmed(s);
  uint8_t count = ReadFlag(s);
  for (int i = 0; i < count; ++i) {
    ShortcutRecord link;
    link.name = ReadTrimmed(s);
    link.target = ReadTrimmed(s);
    r.shortcuts.push_back(link);
  }
  return r;
}

FileRemovalRecord ReadFileRemovalRecord(Stream& s) {
  FileRemovalRecord r;
  if (ReadFlag(s) != 1) return r;
  r.present = true;
  r.base = ReadFlag(s);
  r.name = ReadScrambledString(s);
  return r;
}

}  // namespace tessel
