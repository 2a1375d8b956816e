// The install tail: records that follow the file data area, in the order of
// TESSEL_TAIL_RECORDS below.
// Each reader reads one whole record at the stream's position; a flag byte
// that cannot be read (the package has ended) counts as absent.
//
// The LayOut templates below are the one description of each record's
// fields, in order: the runs' readers (install_tail.cpp), the writer's
// encoder and `inspect` are their three visitors. Inlined into the stub's
// readers they cost nothing: .text is 32 bytes smaller than with the
// hand-written sequences.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "package/selectors.h"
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

// The layout of each record, walked by a visitor `v` over a record `r` (const
// for an encoder). A visitor has:
//   Begin(letter, name, index, present)  the record's flag byte; true when
//                                        its fields follow
//   BeginGroup(letter, name, kind)       record j's kind byte, the same
//   End()                                after a record; false stops the walk
//   Text(key, words, text)               a trimmed string
//   StoredText(key, words, text)         a string kept as stored
//   Flag(key, on)                        a flag byte: 1 or not
//   Byte(key, value)                     any byte
//   Selector(key, shown_key, value, names)  a selector byte and its table
//   Block(key, text)                     a sized block of text
//   Count(key, list)                     record j's count byte
//   BeginItem(), EndItem()               around each of record j's shortcuts
// Every field call returns false when the walk cannot go on (inspect's
// reading problems); `key` is inspect's name, `words` the writer's.
template <class V, class R>
bool LayOutProgram(V& v, char letter, const char* name, R& r) {
  if (v.Begin(letter, name, 0, r.present))
    v.Text("program", "program", r.program) && v.Flag("parameter_flag", r.has_parameters) &&
        (!r.has_parameters || v.Text("parameters", "parameters", r.parameters));
  return v.End();
}

template <class V, class R>
bool LayOutVerb(V& v, char letter, const char* name, bool with_exe_only, R& r) {
  if (v.Begin(letter, name, 0, r.present))
    v.Text("verb", "verb", r.verb) && (!with_exe_only || v.Byte("exe_only", r.exe_only)) &&
        v.Flag("argument_flag", r.has_argument) &&
        (!r.has_argument || v.Text("argument", "argument", r.argument)) &&
        v.Text("program", "program", r.program);
  return v.End();
}

template <class V, class R>
bool LayOutFileType(V& v, R& r) {
  if (v.Begin('g', "file type", 0, r.present))
    v.Text("extension", "extension", r.extension) && v.Text("description", "description", r.description) &&
        v.Text("program", "program", r.program);
  return v.End();
}

// `number` (1 to 3) only names the record for inspect.
template <class V, class R>
bool LayOutKeyRemoval(V& v, int number, R& r) {
  if (v.Begin('h', "key removal", number, r.present))
    v.Selector("root", "root_key", r.root, kRootNames) && v.StoredText("key_path", "path", r.key_path);
  return v.End();
}

template <class V, class R>
bool LayOutDesktop(V& v, R& r) {
  if (v.Begin('i', "desktop shortcut", 0, r.present))
    v.Text("shortcut_name", "name", r.shortcut.name) && v.Text("target", "target", r.shortcut.target);
  return v.End();
}

template <class V, class R>
bool LayOutGroup(V& v, R& r) {
  if (v.BeginGroup('j', "program group", r.kind) && v.Text("group_name", "name", r.name) &&
      v.Count("count", r.shortcuts)) {
    for (auto& link : r.shortcuts) {
      bool ok = v.BeginItem() && v.Text("shortcut_name", "shortcut name", link.name) &&
                v.Text("target", "shortcut target", link.target);
      v.EndItem();
      if (!ok) break;
    }
  }
  return v.End();
}

// `number` (1 to 3) only names the record for inspect.
template <class V, class R>
bool LayOutFileRemoval(V& v, int number, R& r) {
  if (v.Begin('k', "file removal", number, r.present))
    v.Selector("base", "folder", r.base, kBaseNames) && v.StoredText("file_name", "name", r.name);
  return v.End();
}

template <class V, class T>
bool LayOutRegistration(V& v, T& t) {
  if (v.Begin('a', "registration list", 0, t.has_registration_list)) v.Block("registration list", t.registration_list);
  return v.End();
}

// The install tail's records, in their order in the package, written once:
//   X(letter, count, fields, reader, install, removal)
// `count` records of one layout follow each other; for record `i` (0 to
// count - 1) of tail `t`, `fields` is its LayOut above over visitor `v`, and
// `reader` the runs' reader over stream `s` (`platform` for a sized block).
// `install` and `removal` are the runs' steps for the whole row
// (src/tail/), kNoStep where the run reads nothing: d's steps read e and f
// too, the install leaves the k records to the uninstaller, and the
// uninstaller's copy starts at c (kUninstallerFirstRecord). The install run
// writes the uninstall key between a and b, and notes where c starts.
#define TESSEL_TAIL_RECORDS(X)                                                                                \
  X('a', 1, LayOutRegistration(v, t), ReadRegistrationList(platform, s), RegisterListedFiles, kNoStep)        \
  X('b', 1, LayOutProgram(v, 'b', "run after install", t.run_after), ReadProgramRecord(s), RunAfterInstall,   \
    kNoStep)                                                                                                  \
  X('c', 1, LayOutProgram(v, 'c', "autorun", t.autorun), ReadProgramRecord(s), WriteAutorun, RemoveAutorun)   \
  X('d', 1, LayOutVerb(v, 'd', "exe/dll verb", true, t.exe_verb), ReadVerbRecord(s, true), RegisterShellVerbs, \
    RemoveShellVerbs)                                                                                         \
  X('e', 1, LayOutVerb(v, 'e', "any-file verb", false, t.any_verb), ReadVerbRecord(s, false), kNoStep,         \
    kNoStep)                                                                                                  \
  X('f', 1, LayOutVerb(v, 'f', "folder verb", false, t.folder_verb), ReadVerbRecord(s, false), kNoStep,        \
    kNoStep)                                                                                                  \
  X('g', 1, LayOutFileType(v, t.file_type), ReadFileTypeRecord(s), RegisterFileType, RemoveFileType)          \
  X('h', 3, LayOutKeyRemoval(v, i + 1, t.key_removals[i]), ReadKeyRemovalRecord(s), SkipKeyRemovalRecords,    \
    RemoveListedKeys)                                                                                         \
  X('i', 1, LayOutDesktop(v, t.desktop), ReadDesktopRecord(s), PlaceDesktopShortcut, RemoveDesktopShortcut)   \
  X('j', 1, LayOutGroup(v, t.group), ReadGroupRecord(s), PlaceProgramGroup, RemoveProgramGroup)               \
  X('k', 3, LayOutFileRemoval(v, i + 1, t.file_removals[i]), ReadFileRemovalRecord(s), kNoStep,               \
    RemoveExtraFiles)

constexpr char kUninstallerFirstRecord = 'c';
// A step column's "nothing to do here".
constexpr decltype(nullptr) kNoStep = nullptr;

// The whole tail; an uninstaller's copy starts at kUninstallerFirstRecord.
template <class V, class T>
bool LayOutTail(V& v, T& t, bool from_autorun) {
#define TESSEL_LAY_OUT(letter, count, fields, reader, install, removal) \
  if (!from_autorun || letter >= kUninstallerFirstRecord)              \
    for (int i = 0; i < count; ++i)                                    \
      if (!(fields)) return false;
  TESSEL_TAIL_RECORDS(TESSEL_LAY_OUT)
#undef TESSEL_LAY_OUT
  return true;
}

// Readers. Strings come back trimmed except the two kept "as stored".
uint8_t ReadFlag(Stream& s);  // 0 when the package has ended
// Record a's list text; empty when the record is absent.
std::string ReadRegistrationList(Platform& platform, Stream& s);
ProgramRecord ReadProgramRecord(Stream& s);
VerbRecord ReadVerbRecord(Stream& s, bool with_exe_only);
FileTypeRecord ReadFileTypeRecord(Stream& s);
KeyRemovalRecord ReadKeyRemovalRecord(Stream& s);
DesktopRecord ReadDesktopRecord(Stream& s);
GroupRecord ReadGroupRecord(Stream& s);
FileRemovalRecord ReadFileRemovalRecord(Stream& s);

}  // namespace tessel
