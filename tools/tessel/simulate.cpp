// `tessel simulate PACKAGE [--root DIR] [--as PATH] [--registry FILE] [-- SWITCHES...]`
#include "simulate.h"

#include <CLI/CLI.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/load_package.h"
#include "codepage.h"
#include "commands.h"
#include "package/layout.h"
#include "package/settings.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_report.h"
#include "run/app.h"

namespace tessel {

namespace {

namespace fs = std::filesystem;

// The log view keeps Windows line ends; a terminal wants LF.
std::string WithLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays in the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  // Empty text stays empty, while other text gets a closing LF. Indented relies on that to find an
  // end for every line.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

// Puts two spaces before each line: "a\r\nb" becomes "  a\n  b\n", and empty text gives an empty
// result.
std::string Indented(const std::string& text) {
  std::string out;
  size_t start = 0;
  std::string lines = WithLf(text);
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    out += "  " + lines.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

// The machine's folder: drives are its subfolders. A given drive folder
// becomes C: through a link, so the run's files land where the author looks.
class MachineFolder {
 public:
  bool Make(const std::string& drive, std::string* error) {
    char pattern[] = "/tmp/tessel-simulate-XXXXXX";
    if (!mkdtemp(pattern)) {
      *error = "cannot make a temporary folder";
      return false;
    }
    // Set before the link is attempted, so the destructor also removes the temporary folder when
    // Make fails further on.
    root_ = pattern;
    if (drive.empty()) return true;
    std::error_code ec;
    fs::create_directories(drive, ec);
    // A relative link target would be resolved from the folder that holds the link, not from the
    // current directory, so the path is made absolute first.
    fs::path target = fs::absolute(drive, ec);
    fs::create_directory_symlink(target, fs::path(root_) / "C", ec);
    if (ec) {
      *error = "cannot use " + drive + " as drive C: " + ec.message();
      return false;
    }
    return true;
  }
  ~MachineFolder() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);  // removes the link, not what it points to
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

// DiffSnapshots' lines sorted into what an author asks about separately, by
// the kind word after the mark.
void AddChanges(const std::string& diff, std::string* out) {
  std::string disk, registry, shortcuts, other;
  size_t start = 0;
  while (start < diff.size()) {
    size_t end = diff.find('\n', start);
    // A last line without a line end runs to the end of the text and still gets its LF below.
    if (end == std::string::npos) end = diff.size();
    std::string line = diff.substr(start, end - start) + "\n";
    start = end + 1;
    // The kind is the word from index 2 up to the next space: in "+ file C:\a.txt" that space is
    // at 6, which gives "file". A line too short to hold a kind gets an empty one and lands among
    // the other changes.
    std::string kind = line.size() > 2 ? line.substr(2, line.find(' ', 2) - 2) : std::string();
    if (kind == "file" || kind == "folder" || kind == "attributes") {
      disk += "  " + line;
    } else if (kind == "key" || kind == "value") {
      registry += "  " + line;
    } else if (kind == "shortcut") {
      shortcuts += "  " + line;
    } else {
      other += "  " + line;
    }
  }
  *out += "== changes on disk\n" + (disk.empty() ? "  (none)\n" : disk);
  *out += "== registry changes\n" + (registry.empty() ? "  (none)\n" : registry);
  *out += "== shortcuts\n" + (shortcuts.empty() ? "  (none)\n" : shortcuts);
  // Kinds not sorted above are still reported, but this heading appears only when there are some,
  // unlike the three fixed ones that say "(none)".
  if (!other.empty()) *out += "== other changes\n" + other;
}

// Where the settings block ends, walked by its item lengths alone; -1 when
// the file ends inside it.
int64_t SettingsEnd(std::istream& in, int64_t size) {
  SettingsBlock block;
  int64_t at = kPayloadOffset;
  auto byte_at = [&](int64_t offset, uint8_t* value) {
    char c;
    if (offset >= size || !in.seekg(offset) || !in.get(c)) return false;
    *value = static_cast<uint8_t>(c);
    return true;
  };
  for (const SettingsField& f : kSettingsFields) {
    if (!IsPresent(f, block)) continue;
    uint8_t b = 0;
    switch (f.encoding) {
      case ItemEncoding::kByte:
        if (!byte_at(at, &b)) return -1;
        block.*f.byte = b;
        at += 1;
        break;
      case ItemEncoding::kString:
      case ItemEncoding::kTrimmed:
        if (!byte_at(at, &b)) return -1;
        at += 1 + b;
        break;
      case ItemEncoding::kSizedBlock: {
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i) {
          if (!byte_at(at + i, &b)) return -1;
          length |= static_cast<uint32_t>(b) << (8 * i);
        }
        at += 4 + static_cast<int64_t>(length);
        break;
      }
    }
    if (at > size) return -1;
  }
  return at;
}

// Why `path` is not a package the runtime would start on, or empty: an
// executable's header first, then a settings block that ends in the file.
std::string NotAPackage(const std::string& path, std::istream& in) {
  std::error_code ec;
  int64_t size = static_cast<int64_t>(fs::file_size(path, ec));
  if (ec) return path + ": not a package (" + ec.message() + ")";
  char mz[2] = {};
  in.read(mz, 2);
  if (in.gcount() != 2 || mz[0] != 'M' || mz[1] != 'Z')
    return path + ": not a package (no \"MZ\" executable header)";
  if (size <= kPayloadOffset || SettingsEnd(in, size) < 0)
    return path + ": not a package (it ends at " + std::to_string(size) + " bytes, " +
           (size <= kPayloadOffset ? "before the settings block at " + std::to_string(kPayloadOffset)
                                   : std::string("inside its settings block")) +
           ")";
  return std::string();
}

// "/a" and "/u" ask for a run that ends by itself.
bool AsksForUnattendedRun(const std::vector<std::string>& switches) {
  return !switches.empty() && (switches[0] == "/a" || switches[0] == "/u");
}

}  // namespace

int SimulatePackage(const SimulateOptions& options, std::string* out) {
  out->clear();
  std::ifstream in(options.package, std::ios::binary);
  if (!in) {
    *out = "cannot open " + options.package + "\n";
    return kSimulateCannotRun;
  }
  std::string refusal = NotAPackage(options.package, in);
  if (!refusal.empty()) {
    *out = refusal + "\n";
    return kSimulateCannotRun;
  }
  in.clear();
  in.seekg(0);
  std::string first_bytes(static_cast<size_t>(kCodePageRecordOffset + 4), '\0');
  in.read(&first_bytes[0], static_cast<std::streamsize>(first_bytes.size()));
  first_bytes.resize(static_cast<size_t>(in.gcount()));
  in.clear();
  in.seekg(0);

  MachineFolder folder;
  std::string error;
  if (!folder.Make(options.drive, &error)) {
    *out = error + "\n";
    return kSimulateCannotRun;
  }
  std::string own_path = options.own_path;
  if (own_path.empty()) own_path = "C:\\" + fs::path(options.package).filename().string();

  // The machine is a Windows set to the code page the package was built for,
  // as a user of that language has it.
  const int recorded = RecordedCodePage(first_bytes);
  struct MachinePage {
    unsigned before = SimAnsiCodePage();
    ~MachinePage() { SetSimAnsiCodePage(before); }
  } page;
  SetSimAnsiCodePage(recorded ? static_cast<unsigned>(recorded) : kSimAnsiCodePage);
  SimPlatform sim(folder.Root());
  // A link in the drive folder would carry the run's writes out of it; the
  // machine never follows one, and a run on a disk that holds one would not
  // show what Windows does.
  auto link_met = [&] {
    if (sim.files().LinkMet().empty()) return false;
    *out = sim.files().LinkMet() + " is a link, and the simulated machine follows none: remove it\n";
    return true;
  };
  // An uninstaller left on the machine by an earlier run (with --root) is
  // already in place: copying it onto itself would empty it first.
  std::string host = sim.files().HostPath(own_path);
  std::error_code ec;
  bool in_place = !host.empty() && fs::equivalent(host, options.package, ec);
  // Copied in pieces: a run's memory must not grow with the package.
  if (!in_place &&
      (!sim.files().PutFile(own_path, std::string()) || (host = sim.files().HostPath(own_path)).empty())) {
    if (link_met()) return kSimulateCannotRun;
    *out = "cannot place the package at " + own_path + " on the simulated machine\n";
    return kSimulateCannotRun;
  }
  if (!in_place) {
    std::ofstream copy(host, std::ios::binary | std::ios::trunc);
    std::vector<char> piece(1 << 20);
    while (in && copy) {
      in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      copy.write(piece.data(), in.gcount());
    }
    if (in.bad() || !copy) {
      *out = "cannot read " + options.package + "\n";
      return kSimulateCannotRun;
    }
  }
  sim.files().SetOwnPath(own_path);
  sim.platform().args = options.switches;
  if (!options.registry.empty() && fs::exists(options.registry)) {
    std::ifstream reg(options.registry, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(reg)), std::istreambuf_iterator<char>());
    if (!sim.registry().Load(text)) {
      *out = "cannot read the registry file " + options.registry + "\n";
      return kSimulateCannotRun;
    }
  }
  SimSnapshot before = sim.Snapshot();
  if (link_met()) return kSimulateCannotRun;

  App app(sim.platform());
  sim.ui().AttachEvents(&app);
  LoadPackage(app);
  // The posted "/a" or "/u" message runs here, as the message loop would run it.
  if (!app.Ended()) sim.ui().RunMessageLoop(app);

  std::string command_line;
  for (const std::string& s : options.switches) command_line += " " + s;
  *out += "== " + own_path + command_line + "\n";
  const size_t machine_part = out->size();
  *out += "== log view\n" + Indented(sim.ui().LogText());
  *out += "== title bar\n  " + sim.ui().GetText(Control::kMainWindow) + "\n";
  for (const SimMessageBox& box : sim.ui().MessageBoxes())
    *out += "== message box \"" + box.title + "\"\n" + Indented(box.text);
  for (const SimQuestion& q : sim.ui().Questions())
    *out += "== question \"" + q.title + "\" [" + q.first + "|" + q.second + "]\n" + Indented(q.text);
  AddChanges(DiffSnapshots(before, sim.Snapshot()), out);
  std::string shell = sim.shell().Report();
  *out += "== programs, registrations and shortcut saves\n" + (shell.empty() ? "  (none)\n" : Indented(shell));
  if (!options.registry.empty()) {
    std::ofstream reg(options.registry, std::ios::binary | std::ios::trunc);
    reg << sim.registry().Dump();
    if (!reg) *out += "== the registry could not be saved to " + options.registry + "\n";
  }
  int code;
  if (sim.process().Ended()) {
    *out += "== the process ended with code " + std::to_string(sim.process().ExitCode()) + "\n";
    code = sim.process().ExitCode();
  } else if (AsksForUnattendedRun(options.switches)) {
    *out += "== the process is still running, waiting for the user: the run was left waiting (code " +
            std::to_string(kSimulateLeftWaiting) + ")\n";
    code = kSimulateLeftWaiting;
  } else {
    *out += "== the process is still running, waiting for the user\n";
    code = sim.process().outcome;
  }
  // What the machine shows is in its ANSI code page: the one the package was
  // built for, as a Windows set to it would show it.
  if (recorded) out->replace(machine_part, std::string::npos, DecodeCodePage(recorded, out->substr(machine_part)));
  return code;
}

void AddSimulateCommand(CLI::App& app) {
  auto options = std::make_shared<SimulateOptions>();
  CLI::App* cmd = app.add_subcommand(
      "simulate", "Run a package on the simulated Windows and show what it does (switches after --)");
  cmd->add_option("package", options->package, "the package or uninstall.exe")->required();
  cmd->add_option("--root", options->drive, "host folder used as drive C: (default: a temporary one)");
  cmd->add_option("--as", options->own_path, "the package's path on the simulated machine (default: C:\\NAME)");
  cmd->add_option("--registry", options->registry,
                  "host .reg file the registry is loaded from and saved to (keeps it between runs)");
  cmd->add_option("switches", options->switches, "the package's command line, e.g. /a /log=C:\\install.log");
  cmd->footer(
      "Exit codes: the simulated run's own, as the package returns them on Windows (while its window\n"
      "still waits for the user: its outcome so far):\n"
      "  0  the run did what its log says, every step succeeded (or no run: closed, viewer)\n"
      "  1  finished, but a step failed (a \" failed\" line, \"zlib decompress error\", an extracted file\n"
      "     whose CRC is not correct, an uninstall that kept a file it could not delete)\n"
      "  2  the integrity check failed (stop on a bad CRC; under /a an extracted file's CRC)\n"
      "  3  a run-time error report (a folder, the batch file, the own file) or a refused install\n"
      "     folder: the run stopped\n"
      "  4  the uninstall question was not answered \"y\"\n"
      " 65  \"/a\" or \"/u\" was given, and the run was left waiting for the user (a window or\n"
      "     question no script answers), as an uninstaller given \"/a\" is\n"
      " 66  not a package (no \"MZ\" header, or it ends inside its settings), it cannot be read, or\n"
      "     the simulated machine cannot be set up.\n"
      "What the run did is on standard output whatever its code.");
  cmd->callback([options] {
    std::string out;
    int code = SimulatePackage(*options, &out);
    std::fputs(out.c_str(), code == kSimulateCannotRun ? stderr : stdout);
    if (code) throw CLI::RuntimeError(code);
  });
}

}  // namespace tessel
