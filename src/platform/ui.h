// The main window's controls and the dialogs, as the logic sees them.
#pragma once
#include <cstdint>
#include <string>

namespace tessel {

// Every control of the main window, by its plain name.
enum class Control : int {
  kMainWindow,      // its text is the title bar
  kInfoLabel,
  kViewerBar,
  kSetupPanel,
  kLogView,
  kProgressBar,
  kBackgroundRed,
  kBackgroundGreen,
  kBackgroundBlue,
  kFileList,
  kPreviousButton,
  kNextButton,
  kCopyrightLabel,
  kCrcGoodLabel,
  kAcceptLabel,
  kCrcBadLabel,
  kBrowseButton,
  kViewButton,
  kFolderEdit,
  kSetupButton,
  kAcceptCheck,
  kSkipCrcCheck,
  kHelpButton,
  kUninstallButton,
  kCount
};

// The log menu's commands, in menu order; the radio items carry marks.
enum class Command : int {
  kReturn,
  kFontMax, kFontBig, kFontNormal, kFontSmall, kFontMin,
  kBackgroundColour,
  kCopyAll,
  kPrevious, kNext,
  kMethodNone, kMethodOne, kMethodSecond,
  kExtract,
  kSetAuto, kSetDefault,
  kLanguageNone, kLanguageGb, kLanguageBig5,
  kCount
};

enum class Answer { kFirst, kSecond, kNone };  // kNone: closed without an answer

// The system colours the program paints with. The values are GetSysColor's
// indices, so the Windows backend hands them on as they are.
enum SysColour : int {
  kSysColourInactiveCaption = 3,
  kSysColourWindow = 5,
  kSysColourWindowText = 8,
  kSysColourInfoBackground = 24,
};

// The main window's two private messages, posted by start-up for "/u" and
// "/a". The Windows backend numbers them WM_USER + value (1024 and 1025);
// giving them those values here would cost the stub 4 bytes.
enum PrivateMessage : int { kRunUninstallMessage = 0, kRunInstallMessage = 1 };

// What the windows report back to the logic.
class UiEvents {
 public:
  virtual ~UiEvents() = default;
  virtual void OnClick(Control c) = 0;          // buttons, accept label
  virtual void OnListChange() = 0;              // user changed the file list selection
  virtual void OnCommand(Command c) = 0;        // log menu item or its shortcut key
  virtual void OnLink(const std::string& link) = 0;
  virtual void OnPrivateMessage(PrivateMessage message) = 0;
  virtual void OnClose() = 0;
};

class Ui {
 public:
  virtual ~Ui() = default;
  // Control state.
  virtual std::string GetText(Control c) = 0;
  virtual void SetText(Control c, const std::string& text) = 0;
  virtual bool IsVisible(Control c) = 0;
  virtual void SetVisible(Control c, bool visible) = 0;
  virtual bool IsEnabled(Control c) = 0;
  virtual void SetEnabled(Control c, bool enabled) = 0;
  virtual bool IsChecked(Control c) = 0;
  virtual void SetChecked(Control c, bool checked) = 0;
  virtual uint32_t GetFontColour(Control c) = 0;  // 0x00BBGGRR
  virtual void SetFontColour(Control c, uint32_t colour) = 0;
  virtual uint32_t SystemColour(SysColour colour) = 0;
  // The application object's caption: the title of owner-less message boxes.
  virtual void SetApplicationTitle(const std::string& title) = 0;
  virtual std::string ApplicationTitle() = 0;

  // The log view.
  virtual void LogClear() = 0;
  virtual void LogAppend(const std::string& text) = 0;
  virtual void LogLoad(const std::string& bytes) = 0;  // plain text, replaces all
  virtual std::string LogText() = 0;
  virtual void LogFont(int height, int width) = 0;
  virtual void LogBackground(uint32_t colour) = 0;

  // The file list box, which keeps itself sorted.
  virtual void ListClear() = 0;
  virtual void ListAdd(const std::string& name) = 0;
  virtual int ListCount() = 0;
  virtual int ListIndex() = 0;             // -1 when nothing is selected
  virtual void ListSelect(int index) = 0;  // does not report OnListChange
  virtual std::string ListText() = 0;      // the current text

  virtual void SetProgressRange(int maximum) = 0;
  virtual void SetProgress(int position) = 0;
  virtual void MaximizeMain() = 0;
  virtual void RestoreMain() = 0;
  virtual void SetCommandMark(Command radio_item, bool marked) = 0;

  // Dialogs. `owned`: owned by the main window and brought to the foreground;
  // otherwise owner-less, titled with the application title.
  virtual void MessageBox(const std::string& text, const std::string& title, bool owned) = 0;
  virtual Answer Question(const std::string& text, const std::string& title,
                          const std::string& first, const std::string& second) = 0;
  // The folder dialog; returns its path after it closes (empty when it never had one).
  virtual std::string BrowseFolder() = 0;
  // Opens the colour dialog at *colour; true when the user confirmed, with *colour set.
  virtual bool ChooseColour(uint32_t* colour, uint32_t custom[16]) = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual void DrawScreenText(int x, int y, const std::string& text) = 0;

  // The message loop side.
  virtual void PostPrivate(PrivateMessage message) = 0;
  virtual void PumpMessages() = 0;
};

}  // namespace tessel
