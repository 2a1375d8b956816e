/*
 * Decodes the install tail's records from a package stream, one record per call. Each record
 * reader starts from an empty record and lets its LayOut template drive a TailReader, which takes
 * each field from the stream as the template names it. The stream's position is all the calls
 * share, so they must follow the order in which the records are stored.
 */
#include "package/install_tail.h"

#include "package/blocks.h"
#include "package/scrambler.h"

namespace tessel {

namespace {

// The LayOutTail visitor of the runs: reads each field, nothing checked (a
// package that has ended reads as 0 and blanks).
class TailReader {
 public:
  explicit TailReader(Stream& s) : s_(s) {}

  // Only 1 means present: after a 0 or a 7 the template asks for no fields, and just this one byte
  // is consumed.
  bool Begin(char, const char*, int, bool& present) {
    present = ReadFlag(s_) == 1;
    return present;
  }
  bool BeginGroup(char, const char*, uint8_t& kind) {
    kind = ReadFlag(s_);
    return IsGroupKind(kind);
  }
  bool End() { return true; }
  bool Text(const char*, const char*, std::string& text) {
    text = ReadTrimmed(s_);
    return true;
  }
  bool StoredText(const char*, const char*, std::string& text) {
    text = ReadScrambledString(s_);
    return true;
  }
  bool Flag(const char*, bool& on) {
    on = ReadFlag(s_) == 1;
    return true;
  }
  bool Byte(const char*, uint8_t& value) {
    value = ReadFlag(s_);
    return true;
  }
  // The name table is ignored, so a value outside it reaches the caller unchanged.
  template <size_t N>
  bool Selector(const char*, const char*, uint8_t& value, const SelectorName (&)[N]) {
    return Byte(nullptr, value);
  }
  // One byte, so at most 255 shortcuts; the empty items made here are what LayOutGroup's loop then
  // fills in place.
  bool Count(const char*, std::vector<ShortcutRecord>& list) {
    list.resize(ReadFlag(s_));
    return true;
  }
  bool BeginItem() { return true; }
  void EndItem() {}

 private:
  Stream& s_;
};

}  // namespace

uint8_t ReadFlag(Stream& s) {
  uint8_t flag = 0;
  return ReadU8(s, &flag) ? flag : 0;
}

// Read directly, as TailReader has no Block for LayOutRegistration to call.
std::string ReadRegistrationList(Platform& platform, Stream& s) {
  if (ReadFlag(s) != 1) return std::string();
  return ReadSizedBlock(platform, s)->Bytes();
}

// Serves record c as well, since TailReader ignores the letter.
ProgramRecord ReadProgramRecord(Stream& s) {
  ProgramRecord r;
  TailReader v(s);
  LayOutProgram(v, 'b', nullptr, r);
  return r;
}

// `with_exe_only` must be true for record d alone: the extra byte precedes the argument flag, so a
// wrong choice shifts every later field.
VerbRecord ReadVerbRecord(Stream& s, bool with_exe_only) {
  VerbRecord r;
  TailReader v(s);
  LayOutVerb(v, 'd', nullptr, with_exe_only, r);
  return r;
}

FileTypeRecord ReadFileTypeRecord(Stream& s) {
  FileTypeRecord r;
  TailReader v(s);
  LayOutFileType(v, r);
  return r;
}

KeyRemovalRecord ReadKeyRemovalRecord(Stream& s) {
  KeyRemovalRecord r;
  TailReader v(s);
  LayOutKeyRemoval(v, 1, r);
  return r;
}

DesktopRecord ReadDesktopRecord(Stream& s) {
  DesktopRecord r;
  TailReader v(s);
  LayOutDesktop(v, r);
  return r;
}

GroupRecord ReadGroupRecord(Stream& s) {
  GroupRecord r;
  TailReader v(s);
  LayOutGroup(v, r);
  return r;
}

// Reads one of the three records; the 1 is ignored here.
FileRemovalRecord ReadFileRemovalRecord(Stream& s) {
  FileRemovalRecord r;
  TailReader v(s);
  LayOutFileRemoval(v, 1, r);
  return r;
}

}  // namespace tessel
