// The stub's entry: wires the Windows platform to the application, nothing else.
#include <stdlib.h>

#include "app/app.h"
#include "app/load_package.h"
#include "app/window_texts.h"
#include "platform/win32/win32_platform.h"

using namespace tessel;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Locals: the process never returns from here, and nothing needs tearing down.
  Win32Files files;
  Win32Registry registry;
  Win32Shell shell;
  Win32Text text;
  Win32Ui ui;
  Win32Process process;
  Platform platform{files, registry, shell, text, ui, process, {__argv + 1, __argv + __argc}};
  App app(platform);

  ui.SetApplicationTitle(kApplicationCaption);
  ui.BuildMainWindow(app);
  LoadPackage(app);
  ui.BuildBackgroundWindow(app.FirstArgument() == kSwitchView);
  ui.RunMessageLoop();
  process.End(0);
  return 0;
}
