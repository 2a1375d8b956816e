// The process-wide state: what start-up reads once and every run uses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "package/file_table.h"
#include "package/layout.h"
#include "platform/platform.h"

namespace tessel {

struct Header {
  uint32_t unpacked_size = 0;
  uint8_t view_flag = 0;
  uint8_t uninstaller_flag = 0;
  uint8_t scope = 0;         // kScopeUser: the user's own places only
  uint16_t entry_texts = 0;  // file offset of the uninstall entry's texts, or 0
};

struct Settings {
  uint8_t integrity_flag = 0;
  uint8_t stop_on_mismatch = 0;
  uint8_t registry_import = 0;
  uint8_t default_folder_flag = 0;
  std::string app_name;
  std::string app_title;
  int64_t settings_end = 0;
  int64_t file_table_position = 0;  // installer mode only
  bool settings_cut = false;         // the package ends inside the settings block (installer mode)
};

enum class ConvertMethod { kNone, kOne, kSecond };
enum class ConvertSet { kAuto, kDefault };
enum class LanguageSet { kNone, kGb, kBig5 };

struct ViewerChoices {
  ConvertMethod method = ConvertMethod::kNone;
  ConvertSet set = ConvertSet::kAuto;
  LanguageSet language = LanguageSet::kNone;
  uint32_t colour = 0;            // the colour dialog's current colour
  uint32_t custom_colours[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
};

// Where a log line goes: the log view shows a run and a licence, the
// "/log=" file keeps a run's every line, from its heading on.
enum LogTo : int { kLogToView = 1, kLogToFile = 2, kLogToBoth = 3 };

class App final : public UiEvents {
 public:
  explicit App(Platform& platform);
  ~App() override;

  Platform& platform;
  StreamPtr package;          // the package read stream, open for the whole process
  StreamPtr package_file;     // the own file under it (see package/package_view.h)
  Header header;
  Settings settings;
  bool uninstaller_mode = false;
  bool view_removed = false;  // View flag 1: the View click action is gone
  bool busy = false;          // a run, display or extraction is under way
  bool show_again = false;    // the list's selection changed while busy
  bool unattended = false;    // "/a" or "/u" acted on: nobody is there to answer a box

  FileTable file_table;  // LoadFileTable fills it
  int64_t data_area_start = 0;
  ViewerChoices choices;

  const std::string& FirstArgument() const;
  // Where a per-user package writes what others write machine-wide: HKCU for
  // HKLM, the user's classes for HKCR.
  bool PerUser() const { return header.scope == kScopeUser; }
  RegRoot MachineRoot() const { return PerUser() ? RegRoot::kCurrentUser : RegRoot::kLocalMachine; }
  RegRoot ClassesRoot() const { return PerUser() ? RegRoot::kUserClasses : RegRoot::kClassesRoot; }
  // Appends to the log view and, with "/log=PATH" after the first argument,
  // to that file; log_to may leave out either.
  void Log(const std::string& text);
  // Set around the lines that go to one of the two only (a member the
  // callers set: a parameter at every log call costs the stub more).
  int log_to = kLogToBoth;
  // A message box that stops the run; in an unattended run nobody would
  // click it, so its text becomes a log line and the process ends with
  // kExitFatal.
  void Report(const std::string& text, bool owned);
  void SetTitle(const std::string& text) { platform.ui.SetText(Control::kMainWindow, text); }
  bool Ended() { return HasEnded(platform.process); }
  // Lets window messages run; false when one of them ended the process.
  [[gnu::always_inline]] bool PumpMessages() { return tessel::PumpMessages(platform); }
  // The run-time error report: names the subject and the system's error text,
  // then ends the process with kExitFatal.
  void FatalError(const std::string& subject);
  // Loads the file table into file_table. The install run and the viewer
  // call this rather than the loader, so its arguments are gathered in one
  // place (24 bytes less in the stub than at both call sites).
  void LoadFileTable();

  // UiEvents: the main window's actions.
  void OnClick(Control c) override;
  void OnListChange() override;
  void OnCommand(Command c) override;
  void OnLink(const std::string& link) override;
  void OnPrivateMessage(PrivateMessage message) override;
  void OnClose() override;

 private:
  // A member, not a global: the stub runs no static constructors.
  const std::string no_argument_;
  StreamPtr log_file_;
  bool log_file_tried_ = false;
};

// Appends head + text + tail to the log; one call instead of a chain of
// concatenations at each of the runs' many lines. A kFailed tail raises the
// run's outcome to kExitStepFailed, wherever the line goes.
void LogLine(App& app, const char* head, const std::string& text, const char* tail = "\r\n");

}  // namespace tessel
