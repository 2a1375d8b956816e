// tessel-stub-pack PLAIN OUT: the stub's packing step, run by its build.
// tessel-stub-pack --check STUB ROOM: the stub_size test; prints the stages'
// figures and fails when the shipped stub is not as packing leaves it or
// leaves less than ROOM bytes below the payload offset.
//
// Reads the stub as linked (both stages stored as they are, the stream's
// room in .data still empty), deflates the second stage with Zopfli into that
// room, records the stream's size in the stage
// table, and writes the file with only the first stage's bytes left in
// .text and .data cut after the stream. Nothing moves in memory: every
// address is the one the linker gave it, so the map file stays true.
#include <zopfli/zopfli.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "package/layout.h"
#include "package/package_view.h"
#include "package/writer/pe_image.h"

using namespace tessel;

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "tessel-stub-pack: %s\n", why.c_str());
  return 1;
}

bool AllZero(const std::string& b, size_t from) {
  return b.find_first_not_of('\0', from) == std::string::npos;
}

bool Load(const char* path, std::string* file, PeImage* image) {
  std::ifstream in(path, std::ios::binary);
  file->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string error = in.is_open() ? "" : "cannot be opened";
  if (error.empty() && PeImage::Parse(*file, image, &error)) return true;
  Fail(std::string(path) + ": " + error);
  return false;
}

// Scanners flag what is writable and executable at once; the stub never is.
bool NoWritableCode(const PeImage& image) {
  for (const PeSection& s : image.sections)
    if ((s.characteristics & kSectionWrite) && (s.characteristics & kSectionExecute)) {
      Fail("section " + s.name + " is writable and executable");
      return false;
    }
  return true;
}

int Check(const char* path, long goal) {
  std::string file;
  PeImage image;
  if (!Load(path, &file, &image) || !NoWritableCode(image)) return 1;
  std::optional<StubStages> stages = ReadStubStages(image);
  if (!stages || stages->stream_size == 0) return Fail("the stub has no stored second stage");
  const PeSection* text = image.AtRva(stages->second_stage_rva);
  long room = static_cast<long>(kPayloadOffset) - static_cast<long>(file.size());
  std::printf("tessel-stub.exe: %zu bytes: first stage %u, stream %u (expands to %u); "
              "%ld bytes left below the payload offset %lld (goal %ld)\n",
              file.size(), stages->first_stage_size, stages->stream_size, stages->second_stage_size,
              room, static_cast<long long>(kPayloadOffset), goal);
  if (text->raw.size() != AlignUp(stages->first_stage_size, image.FileAlignment()))
    return Fail(".text stores more than the first stage");
  // The package CRC counts the checksum and the security entry as zero, so
  // the stub must carry zero there.
  std::string fields = file.substr(0, kSigningFieldsEnd);
  ClearSigningFields(&fields[0], 0);
  if (fields != file.substr(0, kSigningFieldsEnd)) return Fail("the checksum or the security entry is not zero");
  if (room < goal) return Fail("less room below the payload offset than the goal");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--check") return Check(argv[2], std::atol(argv[3]));
  if (argc != 3) return Fail("usage: tessel-stub-pack PLAIN OUT | --check STUB ROOM");
  std::string file;
  PeImage image;
  if (!Load(argv[1], &file, &image) || !NoWritableCode(image)) return 1;
  std::optional<StubStages> stages = ReadStubStages(image);
  if (!stages || stages->stream_size != 0) return Fail("no empty stage table in .data");
  PeSection* text = const_cast<PeSection*>(image.AtRva(stages->second_stage_rva));
  PeSection* data = image.Find(kStubStagesSection);
  uint32_t at = stages->second_stage_rva - text->virtual_address;
  if (text->raw.size() < uint64_t(at) + stages->second_stage_size)
    return Fail("the second stage is not in the file");

  std::string stage = text->raw.substr(at, stages->second_stage_size);
  FilterCalls(reinterpret_cast<uint8_t*>(&stage[0]), stages->second_stage_size, +1);
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  // More rounds than the default 15 find a few bytes more; past 60 about one
  // per hundred rounds, at a second a hundred.
  options.numiterations = 60;
  unsigned char* packed = nullptr;
  size_t n = 0;
  ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, reinterpret_cast<const unsigned char*>(stage.data()), stage.size(),
                 &packed, &n);
  std::string stream(reinterpret_cast<char*>(packed), n);
  std::free(packed);
  if (n == 0 || n > stages->stream_room) return Fail("the stream does not fit its room");

  uint32_t stream_at = stages->stream_rva - data->virtual_address;
  if (!AllZero(data->raw, stream_at))
    return Fail(".data holds bytes after the stream's room");
  data->raw.replace(stream_at, n, stream);
  for (int i = 0; i < 4; i++)
    data->raw[(kStubStagesWords - 1) * 4 + i] = static_cast<char>(n >> (8 * i));
  data->raw.resize(AlignUp(stream_at + static_cast<uint32_t>(n), image.FileAlignment()));
  text->raw.resize(AlignUp(stages->first_stage_size, image.FileAlignment()));
  // ld marks the resources writable, as windres's input is; nothing writes them.
  if (PeSection* rsrc = image.Find(".rsrc")) rsrc->characteristics = kSectionInitializedData | kSectionRead;
  if (stages->first_stage_size > at) return Fail("the first stage runs into the second");

  std::string out = image.Write();
  std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
  o.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!o.flush()) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
