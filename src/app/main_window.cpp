/*
 * Carries out three user actions on the main window: ticking the licence box, picking the install
 * folder and asking for help. Each one works on the controls through the platform's Ui and keeps
 * no state of its own.
 */
#include "app/main_window.h"

namespace tessel {

void AcceptToggle(App& app) {
  Ui& ui = app.platform.ui;
  // Flips the box itself: unticked before the call gives checked = true, which enables the folder
  // and Setup controls below.
  bool checked = !ui.IsChecked(Control::kAcceptCheck);
  ui.SetChecked(Control::kAcceptCheck, checked);
  ui.SetEnabled(Control::kBrowseButton, checked);
  ui.SetEnabled(Control::kSetupButton, checked);
  ui.SetEnabled(Control::kFolderEdit, checked);
}

void Browse(App& app) {
  // The dialog keeps its last successful path, so a cancel puts that one back.
  std::string path = app.platform.ui.BrowseFolder();
  if (!path.empty()) app.platform.ui.SetText(Control::kFolderEdit, path);
}

void ShowHelp(App& app) {
  app.platform.ui.MessageBox(
      "/a install the app automatically, without questions\r\n"
      "/v start goto view model,/c skip crccheck\r\n"
      "uninstall.exe supports /u autouninstall iteself\r\n"
      "if repaire or update a software please choose the old location\r\n"
      "update a software is not necessary uninstall old version\r\n"
      "made with the Tessel installer runtime\r\n"
      "questions go to the package's author",
      app.platform.ui.ApplicationTitle(), false);
}

}  // namespace tessel
