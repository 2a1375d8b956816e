// The uninstaller image: what an install writes as uninstall.exe. Built by
// the stub's install run from its own package stream, and by the writer (for
// `tessel build`'s tests and fixtures) from a package in memory, with this
// one function.
//
//   0      S bytes   the package's bytes up to the settings end, with the
//                    header made an uninstaller's: offsets 28..33 set to 1
//                    (unpacked size, View flag, uninstaller flag), the marker
//                    "vorn2003" at 34..41
//   S      u32 L     then L bytes: every file table line followed by CR LF
//   S+4+L  ...       the package's bytes from the autorun record to its end
//
// The PE checksum and security entry are zero in it, so that a signed
// package writes the uninstaller its unsigned form writes (package/package_view.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "package/layout.h"
#include "package/package_view.h"
#include "platform/stream.h"

namespace tessel {

// Appends the package's bytes [from, to) to `image`; a package that ends
// early gives what is there.
void AppendPackageBytes(Stream& package, int64_t from, int64_t to, std::string* image);

// `settings_end` is S, `autorun_position` where the autorun record's flag
// byte is in `package`. A package that ends early gives what is there.
//
// Defined here and always inlined: the stub has one caller and builds with
// -fno-inline-functions-called-once; out of line, the call with its two
// 64-bit arguments costs it 32 bytes of .text (inlined, the stub is 12 bytes
// smaller than with the install's own copy of this).
[[gnu::always_inline]] inline std::string BuildUninstallerImage(Stream& package, int64_t settings_end,
                                                                 int64_t autorun_position,
                                                                 const std::vector<std::string>& file_table) {
  constexpr uint8_t kUninstallerHeaderByte = 0x01;
  constexpr int64_t kUninstallerHeaderBytes = 6;  // unpacked size, View flag, uninstaller flag
  std::string image;
  AppendPackageBytes(package, 0, settings_end, &image);

  std::string list;
  for (const std::string& entry : file_table) list += entry + "\r\n";
  AppendU32(image, static_cast<uint32_t>(list.size()));
  image += list;
  { std::string released = std::move(list); }  // frees it (a swap costs the stub 300 bytes)

  AppendPackageBytes(package, autorun_position, package.Size(), &image);

  if (image.size() >= static_cast<size_t>(kSigningFieldsEnd)) ClearSigningFields(&image[0], 0);
  if (image.size() >= static_cast<size_t>(kCrcCoveredFrom)) {
    image.replace(kUnpackedSizeOffset, kUninstallerHeaderBytes, kUninstallerHeaderBytes,
                  static_cast<char>(kUninstallerHeaderByte));
    image.replace(kCrcTextOffset, kCrcTextLength, kUninstallerMarker, kCrcTextLength);
  }
  return image;
}

}  // namespace tessel
