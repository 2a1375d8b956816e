#include "tail/install_actions.h"

#include "package/blocks.h"
#include "package/install_tail.h"
#include "package/strings.h"
#include "run/run_texts.h"
#include "run/tail_step.h"

namespace tessel {

void ImportRegFile(App& app, const std::string& path) {
  LogLine(app, kImportLine, path);
  app.Log(kImportHint);
  std::string arguments = kSilentSwitch;
  arguments += Quoted(path);
  std::string folder = app.platform.files.WindowsFolder();
  folder += '\\';
  app.platform.shell.Execute(kOpenVerb, kRegedit, arguments, folder, kShowNormal);
}

bool RegisterServerExe(App& app, const std::string& path) {
  return app.platform.shell.Execute(kOpenVerb, path, kRegServer, std::string(), kShowNormal) > 32;
}

bool RegisterServerDll(App& app, const std::string& path) {
  return app.platform.shell.RegisterDll(path) == RegisterResult::kOk;
}

bool RegisterListedFiles(App& app) {
  Stream& package = *app.package;
  if (ReadFlag(package) != 1) return !app.Ended();
  // Decoding the list lets window messages run, so the record's end is taken
  // from its length field, not from wherever the package stands afterwards.
  int64_t at = package.Position();
  uint32_t length = 0;
  int64_t end = package.Size();
  if (ReadU32(package, &length) && at + 4 + int64_t{length} < end) end = at + 4 + int64_t{length};
  package.Seek(at);
  std::unique_ptr<MemoryStream> text = ReadSizedBlock(app.platform, package);
  package.Seek(end);
  if (app.Ended()) return false;
  TailRecordEnd record_end(app);
  LineReader lines;
  lines.Start(*text, text->Size());
  for (std::string line; lines.Next(&line);) {
    if (!app.PumpMessages()) return false;
    std::string path = InFolder(app, line);
    bool ok = LowerAscii(Extension(path)) == kExeExtension ? RegisterServerExe(app, path)
                                                           : RegisterServerDll(app, path);
    if (app.Ended()) return false;
    LogLine(app, kRegisterLine, path, ok ? kRegistered : kFailed);
  }
  return true;
}

void RunAfterInstall(App& app) {
  ProgramRecord record = ReadProgramRecord(*app.package);
  if (!record.present) return;
  TailRecordEnd record_end(app);
  std::string program = InFolder(app, record.program);
  LogLine(app, kExecuteLine, program);
  app.platform.shell.Execute(kOpenVerb, FileNamePart(program),
                      record.has_parameters ? record.parameters : std::string(),
                      FolderPart(program), kShowMinimized);
}

}  // namespace tessel
