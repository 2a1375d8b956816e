// The package as every reader sees it, signed or not.
//
// A code signer (Authenticode) appends a certificate table to the file and
// changes two fields of the PE header: the checksum, and the security entry
// of the data directories, which holds the table's file offset and size.
// When that entry names a non-empty table that ends at the end of the file,
// the package ends where the table starts (the package read stream is cut
// there), and the package CRC and the uninstaller image count both fields as
// zero. So a signed package reads as the unsigned one it was made from. The
// builder stores both fields as zero and pads the package to a multiple of 8
// bytes, the step at which a signer places the table.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/stream.h"

namespace tessel {

// The stub's PE header starts at 0x80 (its DOS header says so at 0x3C; the
// builder refuses a stub where it does not), which puts the two fields here.
constexpr int64_t kPeOffsetField = 0x3C;
constexpr int64_t kPeHeaderOffset = 0x80;
constexpr int64_t kPeChecksumOffset = kPeHeaderOffset + 88;      // u32
constexpr int64_t kSecurityEntryOffset = kPeHeaderOffset + 152;  // u32 file offset, u32 size
constexpr int64_t kSigningFieldsEnd = kSecurityEntryOffset + 8;
constexpr int64_t kSignatureAlignment = 8;

// Where the package proper ends: the certificate table's offset when the file
// is signed, else its size.
int64_t PackageEnd(Stream& file);

// Sets the checksum and the security entry to zero in `bytes`, which hold the
// file from offset `from` (at most kPeChecksumOffset) to kSigningFieldsEnd or
// further.
inline void ClearSigningFields(char* bytes, int64_t from) {
  std::memset(bytes + (kPeChecksumOffset - from), 0, 4);
  std::memset(bytes + (kSecurityEntryOffset - from), 0, 8);
}

}  // namespace tessel
