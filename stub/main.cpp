// The second stage's entry: wires the Windows platform to the application,
// nothing else. The process entry is the first stage's (stub/boot.cpp).
#include "app/load_package.h"
#include "platform/win32/win32_platform.h"
#include "platform/window_texts.h"
#include "run/app.h"
#include "run/switches.h"

using namespace tessel;

// Called once the second stage is in place, with the process's arguments.
// The process never returns from here: it ends through Win32Process::End.
extern "C" void TesselMain(int argc, char** argv) {
  TrimStack();
  // Locals: the process never returns from here, and nothing needs tearing down.
  Win32Files files;
  Win32Registry registry;
  Win32Shell shell;
  Win32Text text;
  Win32Ui ui;
  Win32Process process;
  Win32Workers workers;
  Platform platform{files, registry, shell, text, ui, process, {argv + 1, argv + argc}, &workers};
  App app(platform);

  // A "/u" run ends by starting a batch file: its command processor starts
  // up while the windows are made (before the package says which mode this
  // is; an installer given "/u" has it wait unused until it ends).
  if (app.FirstArgument() == kSwitchUninstall) shell.PrepareBatchStart();
  ui.SetApplicationTitle(kApplicationCaption);
  ui.BuildMainWindow(app);
  LoadPackage(app);
  ui.BuildBackgroundWindow(app.FirstArgument() == kSwitchView);
  ui.RunMessageLoop();
  process.End(0);
}
