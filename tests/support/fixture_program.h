// What the programs that write a Wine test's packages share: their two
// arguments, the stub read whole, and each package written.
#pragma once
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace tessel {

// The stub's bytes and the output folder (with its "/") from
// `program STUB OUTDIR`; false after saying why.
inline bool ReadFixtureArguments(int argc, char** argv, std::string* stub, std::string* out) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s STUB OUTDIR\n", argv[0]);
    return false;
  }
  std::ifstream in(argv[1], std::ios::binary);
  stub->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (stub->empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return false;
  }
  *out = std::string(argv[2]) + "/";
  return true;
}

inline bool WriteFixture(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace tessel
