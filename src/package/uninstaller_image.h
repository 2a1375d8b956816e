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

#include "platform/stream.h"

namespace tessel {

// Appends the package's bytes [from, to) to `image`; a package that ends
// early gives what is there.
void AppendPackageBytes(Stream& package, int64_t from, int64_t to, std::string* image);
// Hands on one piece of the image; false when it could not be taken.
using ImageSink = bool (*)(void* context, const std::string& piece);
// Makes the package's first bytes an uninstaller's header (the fields above).
void MakeUninstallerHeader(std::string& image);
// Hands the gathered image to `sink` and empties it.
bool HandOn(std::string& image, ImageSink sink, void* context);

// Writes the image to `sink` in pieces of a few hundred KiB, so the list is
// never held whole; writing it again gives the same bytes. `settings_end` is
// S, `autorun_position` where the autorun record's flag byte is in
// `package`; `lines` gives the list's lines (NextLine(std::string*), false
// after the last) and `list_length` is L, what they add up to. A package that ends
// early gives what is there. False when the sink refused a piece.
template <class Lines>
bool EmitUninstallerImage(Stream& package, int64_t settings_end, int64_t autorun_position, Lines& lines,
                           uint32_t list_length, ImageSink sink, void* context) {
  constexpr size_t kImagePiece = 262144;
  std::string image;
  AppendPackageBytes(package, 0, settings_end, &image);
  AppendU32(image, list_length);
  MakeUninstallerHeader(image);
  for (std::string line; lines.NextLine(&line);) {
    image += line;
    image += "\r\n";
    // A refused piece ends it: the rest could not make the file whole.
    if (image.size() >= kImagePiece && !HandOn(image, sink, context)) return false;
  }
  AppendPackageBytes(package, autorun_position, package.Size(), &image);
  return HandOn(image, sink, context);
}

// The whole image in memory, for the writer's tests and fixtures.
std::string BuildUninstallerImage(Stream& package, int64_t settings_end, int64_t autorun_position,
                                  const std::vector<std::string>& file_table);

}  // namespace tessel
