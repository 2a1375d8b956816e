// The stub's first stage: the process entry. It expands the second stage
// (everything else, stored deflated; package/stub_stages.h) into its place
// and hands over to it. Only this file, the inflater and the archives' code
// (import thunks, compiler helpers) are stored as they are, so nothing here
// may call into the second stage before it is expanded: stub.ld places this
// library first, and tests/stub_first_stage.sh fails on any symbol this
// library takes from elsewhere.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "package/inflate.h"
#include "package/stub_stages.h"
#include "platform/exit_codes.h"
#include "platform/window_texts.h"
#include "run/switches.h"

using namespace tessel;

extern "C" {
// Laid out by stub.ld at the start of .data.
extern const StubStages tessel_stub_stages;
// The second stage's entry (stub/main.cpp).
void TesselMain(int argc, char** argv);

// msvcrt's own argument splitting, the call the C runtime's start-up makes
// (no wildcard expansion).
struct StartupInfo {
  int new_mode;
};
__declspec(dllimport) int __getmainargs(int* argc, char*** argv, char*** env, int wildcards,
                                        StartupInfo* info);
}

// The allocation operators of the whole stub live here, in the first stage:
// the inflater's vtable names the sized delete, and the first stage takes
// nothing from the second.
// msvcrt's malloc(0) gives a block of its own, as new must. The array and
// unsized forms are the same code under other names: the first stage's
// bytes are stored as they are.
void* operator new(size_t n) {
  void* p = malloc(n);
  if (!p) ExitProcess(kExitFatal);
  return p;
}
void operator delete(void* p, size_t) noexcept { free(p); }
void* operator new[](size_t n) __attribute__((alias("_Znwj")));
void operator delete(void* p) noexcept __attribute__((alias("_ZdlPvj")));
void operator delete[](void* p) noexcept __attribute__((alias("_ZdlPvj")));
void operator delete[](void* p, size_t) noexcept __attribute__((alias("_ZdlPvj")));

namespace {

// The stream as the image holds it.
class ImageBytes final : public Stream {
 public:
  ImageBytes(const uint8_t* bytes, uint32_t size) : at_(bytes), left_(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    uint32_t n = count < left_ ? static_cast<uint32_t>(count) : left_;
    std::memcpy(buffer, at_, n);
    at_ += n;
    left_ -= n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return -1; }
  bool Seek(int64_t) override { return false; }
  int64_t Position() override { return 0; }
  int64_t Size() override { return -1; }
  bool Truncate() override { return false; }

 private:
  const uint8_t* at_;
  uint32_t left_;
};

uint32_t Adler32(const uint8_t* p, uint32_t n) {
  // Each sum stays below the modulus by one subtraction a byte: no division,
  // and fewer bytes here, where they are stored as they are.
  constexpr uint32_t kModulus = 65521;
  uint32_t a = 1, b = 0;
  while (n--) {
    a += *p++;
    if (a >= kModulus) a -= kModulus;
    b += a;
    if (b >= kModulus) b -= kModulus;
  }
  return b << 16 | a;
}

// False when the stream does not inflate to exactly the second stage's bytes
// with the Adler-32 it ends with; the region is execute-read either way.
bool ExpandSecondStage(uint8_t* image) {
  const StubStages& s = tessel_stub_stages;
  uint8_t* region = image + s.second_stage_rva;
  const uint8_t* stream = image + s.stream_rva;
  DWORD old;
  if (s.stream_size < 6 || s.stream_size > s.stream_room ||
      !VirtualProtect(region, s.second_stage_size, PAGE_READWRITE, &old))
    return false;
  ImageBytes source(stream, s.stream_size - 4);
  InflateStream inflate(source);
  uint8_t after;
  const uint8_t* t = stream + s.stream_size - 4;
  bool ok = inflate.Ok() && inflate.Read(region, s.second_stage_size) == s.second_stage_size &&
            inflate.Read(&after, 1) == 0 &&
            Adler32(region, s.second_stage_size) ==
                (uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3]);
  if (ok) FilterCalls(region, s.second_stage_size, -1);
  return VirtualProtect(region, s.second_stage_size, PAGE_EXECUTE_READ, &old) && ok;
}

}  // namespace

// The process entry (linked with -nostartfiles): msvcrt initialises its heap
// when it loads, the stub has no static constructors (stub.ld checks) and no
// floating point, and the process ends through ExitProcess or
// Win32Process::End; so the C runtime's start-up code would only add
// kilobytes.
extern "C" void TesselStart() {
  // First, before anything loads a DLL by name: the package usually sits in
  // a downloads folder, and a DLL planted there would run with the rights the
  // manifest asks for. Looked up, for systems without the call.
  typedef BOOL(WINAPI * SetDirectories)(DWORD);
  SetDirectories limit = reinterpret_cast<SetDirectories>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32"), "SetDefaultDllDirectories")));
  if (!limit || !limit(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");

  int argc;
  char** argv;
  char** env;
  StartupInfo info{0};
  __getmainargs(&argc, &argv, &env, 0, &info);
  // Nobody watches an unattended run ("/a", "/u"): no box may wait for a
  // click, not even "no disk in drive", and a damaged stub ends with the
  // code alone.
  const char* first = argc > 1 ? argv[1] : "";
  bool unattended = !std::strcmp(first, kSwitchAuto) || !std::strcmp(first, kSwitchUninstall);
  if (unattended) SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  if (tessel_stub_stages.stream_size &&
      !ExpandSecondStage(reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr)))) {
    if (!unattended)
      MessageBoxA(nullptr, "This program is damaged and cannot run. Download it again.",
                  kApplicationCaption, MB_OK | MB_ICONERROR);
    ExitProcess(kExitFatal);
  }
  TesselMain(argc, argv);
}
