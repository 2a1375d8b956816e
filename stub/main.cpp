// The stub's entry: wires the Windows platform to the application, nothing else.
#include <stdlib.h>

#include "app/app.h"
#include "app/load_package.h"
#include "app/window_texts.h"
#include "platform/win32/win32_platform.h"

using namespace tessel;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  static Win32Files files;
  static Win32Registry registry;
  static Win32Shell shell;
  static Win32Text text;
  static Win32Ui ui;
  static Win32Process process;
  static Platform platform{files, registry, shell, text, ui, process, {}};
  for (int i = 1; i < __argc; ++i) platform.args.push_back(__argv[i]);
  static App app(platform);

  ui.SetApplicationTitle(kApplicationCaption);
  ui.BuildMainWindow(app);
  LoadPackage(app);
  ui.BuildBackgroundWindow(app.FirstArgument() == kSwitchView);
  ui.RunMessageLoop();
  process.End(0);
  return 0;
}
