// The stub's entry: wires the Windows platform to the application, nothing else.
#include "app/app.h"
#include "app/load_package.h"
#include "platform/window_texts.h"
#include "platform/win32/win32_platform.h"

using namespace tessel;

// msvcrt's own argument splitting, the call the C runtime's start-up makes
// (no wildcard expansion).
extern "C" {
struct StartupInfo {
  int new_mode;
};
__declspec(dllimport) int __getmainargs(int* argc, char*** argv, char*** env, int wildcards,
                                        StartupInfo* info);
}

// The process entry (linked with -nostartfiles): msvcrt initialises its heap
// when it loads, the stub has no static constructors (stub.ld checks) and no
// floating point, and the process ends through Win32Process::End; so the C
// runtime's start-up code would only add kilobytes.
extern "C" void TesselStart() {
  int argc;
  char** argv;
  char** env;
  StartupInfo info{0};
  __getmainargs(&argc, &argv, &env, 0, &info);

  // Locals: the process never returns from here, and nothing needs tearing down.
  Win32Files files;
  Win32Registry registry;
  Win32Shell shell;
  Win32Text text;
  Win32Ui ui;
  Win32Process process;
  Platform platform{files, registry, shell, text, ui, process, {argv + 1, argv + argc}};
  App app(platform);

  ui.SetApplicationTitle(kApplicationCaption);
  ui.BuildMainWindow(app);
  LoadPackage(app);
  ui.BuildBackgroundWindow(app.FirstArgument() == kSwitchView);
  ui.RunMessageLoop();
  process.End(0);
}
