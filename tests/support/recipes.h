// Package recipes and their ingredients, shared by the unit tests, the fuzz
// targets and the benchmarks: the every-record package is described here
// once. No GoogleTest in here: the fuzz build (clang, libFuzzer) uses it too.
#pragma once
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/writer.h"

namespace tessel {
namespace testing {

// A stand-in for the stub's bytes: the readers need only the DOS header area.
inline std::string FakeStub() {
  std::string stub(1024, '\0');
  stub[0] = 'M';
  stub[1] = 'Z';
  return stub;
}

inline PackageFile File(const std::string& path, const std::string& data) {
  PackageFile f;
  f.relative_path = path;
  f.data = data;
  return f;
}

// `n` characters of text made of the eight `words`, the same for the same
// seed: compressible like real files, not trivial.
inline std::string WordText(const char* const (&words)[8], size_t n, unsigned seed) {
  std::string out;
  unsigned x = seed;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    out += words[(x >> 16) % 8];
  }
  out.resize(n);
  return out;
}

// Text in the words of an installer, with CR LF and bare LF line ends.
inline std::string SampleText(size_t n, unsigned seed) {
  static const char* const kWords[] = {"tessel ", "install ", "folder ", "licence ", "\r\n", "a ", "Acme ", "\n"};
  return WordText(kWords, n, seed);
}

// Bytes that do not compress, the same for the same seed.
inline std::string SampleBytes(size_t n, unsigned seed) {
  std::string out(n, '\0');
  unsigned x = seed;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// A compressed block that announces `announced` bytes and whose zlib stream
// inflates to `mib` MiB of zeros, at about deflate's best ratio (1/1032):
// one MiB is compressed and flushed to a byte boundary with the dictionary
// reset, so every further MiB is the same bytes again, and the Adler-32 of
// zeros is known. 1.5 GiB of zeros take 1.5 MB and no time to make.
inline std::string ZerosBlock(uint32_t announced, uint32_t mib) {
  const std::string zeros(1 << 20, '\0');
  z_stream z{};
  deflateInit(&z, 9);
  auto compress = [&](int flush) {
    std::string out(8192, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    size_t used = 0;
    do {
      if (used == out.size()) out.resize(out.size() * 2);
      z.next_out = reinterpret_cast<Bytef*>(&out[used]);
      z.avail_out = static_cast<uInt>(out.size() - used);
      deflate(&z, flush);
      used = out.size() - z.avail_out;
    } while (z.avail_out == 0);
    out.resize(used);
    return out;
  };
  std::string first = compress(Z_FULL_FLUSH);  // with the zlib header
  std::string again = compress(Z_FULL_FLUSH);
  deflateEnd(&z);
  std::string block(4, '\0');
  for (int i = 0; i < 4; ++i) block[i] = static_cast<char>(announced >> (8 * i));
  block += first;
  for (uint32_t i = 1; i < mib; ++i) block += again;
  block += std::string("\x03\x00", 2);  // a last, empty block of fixed codes
  // Adler-32 of n zeros: the first sum stays 1, the second is n.
  uint64_t n = static_cast<uint64_t>(mib) << 20;
  uint32_t adler = static_cast<uint32_t>((n % 65521) << 16 | 1);
  for (int i = 3; i >= 0; --i) block += static_cast<char>(adler >> (8 * i));
  return block;
}

// Every record of the install tail, naming the files of EveryRecordRecipe:
// tool.exe, bin\helper.dll and docs\readme.txt.
inline InstallTail EveryRecordTail() {
  InstallTail t;
  t.has_registration_list = true;
  t.registration_list = "bin\\helper.dll\r\ntool.exe";
  t.run_after = {true, "tool.exe", true, "/first"};
  t.autorun = {true, "tool.exe", true, "/tray"};
  t.exe_verb = {true, "Open with Acme", 0, true, "-v", "tool.exe"};
  t.any_verb = {true, "Acme it", 0, false, "", "tool.exe"};
  t.folder_verb = {true, "Acme here", 0, true, "-d", "tool.exe"};
  t.file_type = {true, ".acme", "Acme document", "tool.exe"};
  t.key_removals[0] = {true, 1, "Software\\Acme"};
  t.key_removals[1] = {true, 2, "SOFTWARE\\Acme"};
  t.key_removals[2] = {true, 3, "acmefile"};
  t.desktop = {true, {"Acme", "tool.exe"}};
  t.group.kind = 1;
  t.group.name = "Acme";
  t.group.shortcuts = {{"Acme", "tool.exe"}, {"Read me", "docs\\readme.txt"}};
  t.file_removals[0] = {true, 1, "settings.ini"};
  t.file_removals[1] = {true, 2, "acme.ini"};
  t.file_removals[2] = {true, 3, "acme.ocx"};
  return t;
}

// A package using every tail record and every settings item that names
// something, with an empty file and an imported .reg file.
inline PackageSpec EveryRecordRecipe() {
  PackageSpec s;
  s.integrity_flag = 0;
  s.registry_import = 1;
  s.app_name_flag = 1;
  s.app_name = "AcmeTool";
  s.title = "Acme Tool";
  s.copyright = "(c) Acme";
  s.default_folder_flag = 1;
  s.default_folder = "C:\\Program Files\\Acme Default";
  s.files = {File("tool.exe", "MZ" + SampleText(600, 1)), File("bin\\helper.dll", SampleBytes(2500, 2)),
             File("docs\\readme.txt", SampleText(900, 3)), File("empty.txt", ""),
             File("acme.reg", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Acme]\r\n")};
  s.tail = EveryRecordTail();
  return s;
}

}  // namespace testing
}  // namespace tessel
