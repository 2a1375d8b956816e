// Memory of an install: one file of 1 MB or 200 MB installed on the simulated
// Windows. Each block is decoded straight from the package, so the peak
// memory the run adds (counter peak_growth_MiB, from VmHWM after resetting it)
// should be the same few MiB for both sizes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "app/load_package.h"
#include "package/writer.h"
#include "platform/sim/sim_platform.h"
#include "run/app.h"
#include "support/sim_machine.h"

namespace {

using namespace tessel;
namespace fs = std::filesystem;

constexpr const char* kTarget = "C:\\Program Files\\Bench\\";

// Resident-set high-water mark in KiB; ResetPeak makes it the current size.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear);
}

// Text-like data with some noise, so the inflater does real work; written in
// pieces, never held whole.
bool WriteSource(const std::string& path, size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 rng(7);
  static const char* const kWords[] = {"install ", "window ", "file ", "folder ", "the ", "\r\n"};
  std::string piece;
  for (size_t written = 0; written < size;) {
    piece.clear();
    while (piece.size() < 65536) {
      if (rng() % 8 == 0) {
        piece.push_back(static_cast<char>(rng()));
      } else {
        piece += kWords[rng() % 6];
      }
    }
    size_t n = std::min(piece.size(), size - written);
    out.write(piece.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  return static_cast<bool>(out);
}

struct Fixture {
  std::string folder;   // scratch folder of this size, gone when the process ends
  std::string package;  // host path
  size_t size = 0;
  ~Fixture() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
};

// Packages are made once per size and kept for the process.
const Fixture* MakeFixture(size_t size) {
  static std::map<size_t, std::unique_ptr<Fixture>> made;
  auto found = made.find(size);
  if (found != made.end()) return found->second.get();
  char pattern[] = "/tmp/tessel-bench-XXXXXX";
  if (!mkdtemp(pattern)) return nullptr;
  std::unique_ptr<Fixture> f(new Fixture);
  f->folder = pattern;
  f->size = size;
  std::string source = f->folder + "/payload.bin";
  if (!WriteSource(source, size)) return nullptr;
  PackageSpec recipe;
  recipe.integrity_flag = 0;
  PackageFile file;
  file.relative_path = "payload.bin";
  file.source_path = source;
  recipe.files.push_back(file);
  f->package = f->folder + "/setup.exe";
  std::string error;
  if (!WritePackageFile(recipe, std::string(), f->package, &error)) {
    std::fprintf(stderr, "install bench: %s\n", error.c_str());
    return nullptr;
  }
  fs::remove(source);
  const Fixture* result = f.get();
  made[size] = std::move(f);
  return result;
}

void BM_InstallOneFile(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  const Fixture* f = MakeFixture(size);
  if (!f) {
    state.SkipWithError("could not make the package");
    return;
  }
  double growth_mib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The machine's folder sits next to the package: a hard link puts the
    // package on drive C: without copying it.
    std::unique_ptr<testing::SimMachine> machine(
        new testing::SimMachine(testing::SimMachine::InFolder(), f->folder + "/machine"));
    fs::create_directories(machine->root() + "/C");
    fs::create_hard_link(f->package, machine->root() + "/C/setup.exe");
    machine->Reboot(false);  // sees the file it did not put there itself
    App& app = machine->Launch("C:\\setup.exe", {});
    LoadPackage(app);
    machine->ui().SetText(Control::kFolderEdit, kTarget);
    app.OnClick(Control::kAcceptLabel);
    // Freed heap pages go back first, so whatever the run allocates shows.
    malloc_trim(0);
    if (!ResetPeak()) {
      state.SkipWithError("cannot reset the peak resident size (/proc/self/clear_refs)");
      return;
    }
    long before = PeakKiB();
    state.ResumeTiming();

    app.OnClick(Control::kSetupButton);

    state.PauseTiming();
    long after = PeakKiB();
    growth_mib = static_cast<double>(after - before) / 1024.0;
    uint32_t installed = 0, attributes = 0;
    if (!machine->files().FileSize(std::string(kTarget) + "payload.bin", &installed, &attributes) || installed != size)
      state.SkipWithError("the file was not installed whole");
    machine.reset();
    state.ResumeTiming();
  }
  state.counters["peak_growth_MiB"] = growth_mib;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_InstallOneFile)->Arg(1)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
