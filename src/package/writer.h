// The package writer: a structured description in, package bytes out. Used by
// `tessel build` and by tests, which also make malformed packages with it.
// Host only (threads, libdeflate, the C library); its modules are in
// src/package/writer/: block_encoder (compressed blocks), record_encoder
// (settings, tail records, header fields), file_input (one file to its block
// and table line), pipeline (the blocks made in parallel, in order) and
// assembly (the package and the uninstaller image put together).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/install_tail.h"
#include "package/settings.h"

namespace tessel {

struct PackageFile {
  std::string relative_path;  // backslashes
  std::string data;
  // Overrides for malformed fixtures.
  std::optional<std::string> entry_line;  // the whole file table line
  std::optional<std::string> block;       // the stored compressed block
  // Host file read when the package is written, in place of `data`, so that a
  // big payload is never held in memory whole.
  std::string source_path;
};

// What `tessel build` writes into the stub's resources (writer/resources.h).
// The version texts are UTF-8, as the version resource holds UTF-16.
struct PackageIdentity {
  std::string icon;  // an .ico file; empty: the stub's own icon
  uint16_t version[4] = {0, 0, 0, 0};
  std::string version_text, product, company, description, copyright, original_filename;
  // With an [identity], the uninstall entry's extra values: their texts in
  // the package's code page, recorded at kEntryTextsOffset.
  bool full_entry = false;
  std::string display_version, publisher;
};

// A package: the header, the settings block (the SettingsBlock part, items 1
// to 18), the file table and data area, and the install tail.
struct PackageSpec : SettingsBlock {
  // Header block.
  std::optional<uint32_t> unpacked_size;  // default: sum of the file sizes
  uint8_t view_flag = 0;
  uint8_t uninstaller_flag = 0;
  std::optional<std::string> crc_text;    // default: the real CRC text
  uint16_t codepage = 0;                  // recorded at kCodePageRecordOffset when not 0
  uint8_t scope = 0;                      // kScopeUser: recorded at kScopeOffset
  // The stub's resources written afresh; the stub must then be a PE image
  // with a last section .rsrc.
  std::optional<PackageIdentity> identity;

  // Settings block: the inherited items, and
  std::optional<std::string> licence_block;  // stored sized-block content override (item 14)
  uint8_t unused19 = 0;                      // after the settings end, installers only

  // File table and data area.
  std::vector<PackageFile> files;
  std::optional<std::string> file_table_block;  // stored content override

  // Install tail; `raw_tail` replaces the encoded records when set.
  InstallTail tail;
  std::optional<std::string> raw_tail;
  std::string trailing;  // appended after the records
  // Ends the package with zero bytes up to a multiple of 8, the step at which
  // a code signer appends its certificate table (`tessel build` sets it).
  bool align_for_signing = false;
};

// Compressed block of `data`: u32 N, then a zlib stream (best available encoder).
std::string EncodeBlock(const std::string& data);
// Stored string: length byte and scrambled bytes. Fails on more than 255 bytes.
bool EncodeScrambledString(const std::string& text, std::string* out);
// The install tail records as bytes.
std::string EncodeTail(const InstallTail& tail, bool* ok);
// The whole package: stub bytes padded to the payload offset, then the payload.
// The stub's PE checksum and security entry are stored as zero
// (package/package_view.h says why).
// Returns false with a reason when something cannot be expressed.
bool WritePackage(const PackageSpec& recipe, const std::string& stub, std::string* package,
                  std::string* error);
// Writes the header fields (flags, unpacked size, CRC text) into a package image.
void FinishHeader(std::string* package, const PackageSpec& recipe);
// How far a write is: reported after each file or piece is staged, in file order.
struct WriteProgress {
  size_t files_done = 0, files_total = 0;
  uint64_t bytes_done = 0, bytes_total = 0;  // of the files' contents
  const std::string* current = nullptr;      // package path of the file being packed
};
using WriteProgressFn = std::function<void(const WriteProgress&)>;

// Streams the package to `path`: the payload goes to a temporary file next to it
// that is renamed at the end, so `path` never holds a half-written package.
// `progress`, when given, is called on the calling thread.
bool WritePackageFile(const PackageSpec& recipe, const std::string& stub, const std::string& path,
                      std::string* error, const WriteProgressFn& progress = nullptr);
// The uninstaller an install of `recipe` writes: the package up to the settings
// end with bytes 28..33 set to 1 and the marker, u32 L, the file table lines each
// ending in CR LF, then the tail from the autorun record on (`raw_tail`, when
// set, is taken as that part).
bool WriteUninstallerImage(const PackageSpec& recipe, const std::string& stub, std::string* image,
                           std::string* error);

}  // namespace tessel
