// The writer's records: the settings block, the install tail and the header
// fields, each failure named after its field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/writer.h"

namespace tessel::writer {

// Items 1 to 18 of `recipe`; the settings end follows.
bool EncodeSettings(const PackageSpec& recipe, std::string* out, std::string* error);
// Records a to k. *autorun_at receives the offset of record c in `out`.
bool EncodeTailChecked(const InstallTail& tail, std::string* out, size_t* autorun_at, std::string* error);
// Header bytes 28 to 41: unpacked size, View flag, uninstaller flag, CRC text.
std::string HeaderBytes(uint32_t unpacked, uint8_t view, uint8_t uninstaller, const std::string& crc_text);
// A total of file sizes as the u32 unpacked size holds it.
uint32_t Saturated(uint64_t total);

}  // namespace tessel::writer
