/*
 * Turns the main window's events into calls on the installer, uninstaller and viewer code. Clicks
 * meet in App::OnClick, which start-up uses as well: a private message replays the clicks a user
 * would make, then ends the run. Acceptance is kept in the check control, and one toggle enables
 * or disables the folder edit, Browse and Setup along with it.
 */
#include "app/main_window.h"

#include "installer/install_run.h"
#include "uninstaller/uninstall_run.h"
#include "viewer/commands.h"
#include "viewer/navigation.h"

namespace tessel {

void AcceptToggle(App& app) {
  Ui& ui = app.platform.ui;
  // Flips whatever the box shows, so a second call withdraws acceptance and disables the three
  // controls again.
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

// The main window's events, as App receives them.
void App::OnClick(Control c) {
  switch (c) {
    case Control::kAcceptLabel: AcceptToggle(*this); break;
    case Control::kBrowseButton: Browse(*this); break;
    case Control::kHelpButton: ShowHelp(*this); break;
    case Control::kSetupButton: RunInstall(*this); break;
    case Control::kUninstallButton: RunUninstall(*this); break;
    case Control::kViewButton:
      // The "/v" switch calls OnClick directly, so hiding the button is not enough: a view flag of
      // 1 has to be refused here too.
      if (!view_removed) ViewCommand(*this);
      break;
    case Control::kPreviousButton: ShowPreviousFile(*this); break;
    case Control::kNextButton: ShowNextFile(*this); break;
    default: break;
  }
}

void App::OnListChange() { ShowSelectedFile(*this); }
void App::OnCommand(Command c) { RunMenuCommand(*this, c); }
void App::OnLink(const std::string& link) { OpenLink(*this, link); }

void App::OnPrivateMessage(PrivateMessage message) {
  if (message == kRunUninstallMessage) {
    OnClick(Control::kUninstallButton);
  } else {
    // Every message but the uninstall one lands here. The accept click is a toggle, so it is sent
    // once, before Setup.
    OnClick(Control::kAcceptLabel);
    OnClick(Control::kSetupButton);
  }
  EndRun(platform.process);
}

// An interactive run that was finished returns its code here too.
void App::OnClose() { EndRun(platform.process); }

}  // namespace tessel
