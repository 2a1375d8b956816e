// Where things are in a package. The builder and the stub share these.
//
//   0        28 bytes  DOS header start, untouched
//   28       u32       unpacked size
//   32       u8        View flag (1: no View button)
//   33       u8        uninstaller flag (non-zero: uninstaller)
//   34       8 bytes   CRC text of bytes 42..end, or "vorn2003" in an uninstaller
//   42       u16       code page the texts are stored in: the runtime splits
//   44       "cp"      names by its characters, the tools show texts through
//                      it; a reserved word of the DOS header (absent, zero,
//                      in a package of plain ASCII: the system's then)
//   46       u8        scope: 1 installs for the current user only
//   48       u16       file offset of the uninstall entry's texts (0: none), the
//                      data of the stub's resource RCDATA 1: two scrambled
//                      strings, the version text and the publisher
//   ...                rest of the stub, ending at or before kPayloadOffset;
//                      the PE header's checksum and security entry are zero
//                      (package/package_view.h)
//   56320    settings block (scrambled strings and flag bytes)
//            installer: one 0 byte, file table (sized block), file data area
//            (one compressed block per file), install tail records
//            uninstaller: u32 L, L bytes of file list, install tail from autorun on
//            from `tessel build`: zero bytes up to a multiple of 8, where a
//            signer's certificate table goes (package/package_view.h)
#pragma once
#include <cstdint>

namespace tessel {

constexpr int64_t kPayloadOffset = 56320;
constexpr int64_t kUnpackedSizeOffset = 28;
constexpr int64_t kViewFlagOffset = 32;
constexpr int64_t kUninstallerFlagOffset = 33;
constexpr int64_t kCrcTextOffset = 34;
constexpr int64_t kCrcCoveredFrom = 42;
constexpr int kCrcTextLength = 8;
constexpr const char* kUninstallerMarker = "vorn2003";
constexpr int64_t kCodePageRecordOffset = 42;
constexpr const char* kCodePageTag = "cp";  // the two bytes after the code page
// Reserved words of the DOS header too, and inside the CRC's cover, so a
// package cannot be turned into a per-user one unnoticed.
constexpr int64_t kScopeOffset = 46;
constexpr uint8_t kScopeUser = 1;
constexpr int64_t kEntryTextsOffset = 48;

constexpr uint16_t kScramblerSeed = 0xA35C;
constexpr uint16_t kScramblerMultiplier = 0x6D2B;
constexpr uint16_t kScramblerAddend = 0x3F17;

// Decoder output chunk, one per entry out: 128 KiB stays inside the heap
// (Wine maps a block of 512 KiB afresh each time), and four workers on big
// entries hold 1.5 MiB less, with no loss of speed on a 1 GiB file.
constexpr int64_t kCopyChunk = 131072;
// CRC reading chunk: 64 KiB, eight times fewer reads than 8 KiB (Wine counts
// every one); messages are pumped before each, as often as they are anyway.
constexpr int64_t kCrcChunk = 65536;
constexpr uint32_t kViewerLimit = 5242880; // largest block the viewer shows
// Largest size a sized block (licence, file table, registration list) may
// announce: 64 MiB, a file table of about a million files and far above any
// real package. Beyond it the block is a decompress error before anything of
// that size is allocated.
constexpr uint32_t kSizedBlockLimit = 67108864;

}  // namespace tessel
