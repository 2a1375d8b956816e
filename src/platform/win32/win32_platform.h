// The real Windows machine behind the platform interfaces (stub build only).
#pragma once
#include "platform/platform.h"
#include "platform/window_log.h"

#include <windows.h>
// The interfaces' own names, not the API's A/W macros.
#undef DeleteFile
#undef MessageBox
#undef SetCurrentDirectory

namespace tessel {

// COM for the shell's objects and dialogs, started where it is first needed:
// under Wine it costs a hidden window and some 25 ms, which a run that never
// needs it (an uninstall, a view) should not pay. Later calls only count up.
inline void UseCom() { CoInitialize(nullptr); }

// Drops the calling thread's stack pages below its frame and some margin.
void TrimStack();

class Win32Files final : public Files {
 public:
  StreamPtr OpenRead(const std::string& path) override;
  StreamPtr OpenReadToDelete(const std::string& path) override;
  StreamPtr OpenReadBeside(const std::string& path) override;
  bool DeleteOpened(Stream& opened) override;
  StreamPtr OpenWrite(const std::string& path) override;
  bool GetAttributes(const std::string& path, uint32_t* attributes) override;
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  bool CreateFolder(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool ListFolder(const std::string& folder, std::vector<DirEntry>* entries) override;
  std::string CurrentDirectory() override;
  bool SetCurrentDirectory(const std::string& path) override;
  std::string WindowsFolder() override;
  std::string SystemFolder() override;
  std::string OwnPath() override;
  std::string ShortPath(const std::string& path) override;
  std::string LastErrorText() override;
  bool FileSize(const std::string& path, uint32_t* size, uint32_t* attributes) override;
};

class Win32Registry final : public Registry {
 public:
  RegKey OpenRead(RegRoot root, const std::string& path) override;
  RegKey OpenWrite(RegRoot root, const std::string& path) override;
  RegKey Create(RegRoot root, const std::string& path) override;
  void Close(RegKey key) override;
  bool ReadString(RegKey key, const std::string& name, std::string* value) override;
  bool SetString(RegKey key, const std::string& name, const std::string& value) override;
  bool SetNumber(RegKey key, const std::string& name, uint32_t value) override;
  bool DeleteValue(RegKey key, const std::string& name) override;
  bool DeleteSubkey(RegKey key, const std::string& name) override;
  bool SubkeyCount(RegKey key, uint32_t* count) override;
  bool SubkeyName(RegKey key, uint32_t index, std::string* name) override;
};

class Win32Shell final : public Shell {
 public:
  intptr_t Execute(const std::string& verb, const std::string& file, const std::string& parameters,
                   const std::string& folder, ShowState show) override;
  bool StartHiddenIdle(const std::string& command_line) override;
  void PrepareBatchStart() override;
  RegisterResult RegisterDll(const std::string& path) override;
  std::string SpecialFolder(ShellFolder folder) override;
  bool CreateShortcut(const std::string& file, const Shortcut& link) override;
  bool ReadShortcut(const std::string& file, Shortcut* link) override;

 private:
  HANDLE batch_input_ = nullptr;  // the waiting command processor's input, or null
};

class Win32Text final : public Text {
 public:
  std::string ConvertCodePage(const std::string& text, unsigned from, unsigned to) override;
  std::string MapScript(const std::string& text, bool to_simplified) override;
  std::string LocalDateTime() override;
  unsigned AnsiCodePage() override;
  unsigned OemCodePage() override;
};

class Win32Process final : public Process {
 public:
  void End(int code) override;
  bool Ended() override { return false; }
};

// Threads of CreateThread, a semaphore that counts the jobs handed and an
// event each finished job sets. Members are set by Start (no initialisers:
// the stub pays for each).
class Win32Workers final : public Workers {
 public:
  int Count() override;
  int Start(int count, Work work, void* context) override;
  void Hand() override;
  bool WaitFor(int job) override;
  void Stop() override;
  void Help() override;
  void Wake(int worker) override;
  void Rest(int worker) override;

 private:
  static DWORD WINAPI Main(void* self);
  Work work_;
  void* context_;
  int count_;
  long handed_;
  volatile long started_, taken_, last_, help_;
  volatile long done_[kJobsOut];  // job + 1 once done, by job % kJobsOut
  HANDLE ready_, finished_;
  HANDLE threads_[kMaxWorkers];
  HANDLE wake_[kMaxWorkers];  // auto-reset, one for each worker
};

// The main window, the background window and the dialogs. One per process.
class Win32Ui final : public Ui {
 public:
  std::string GetText(Control c) override;
  void SetText(Control c, const std::string& text) override;
  bool IsVisible(Control c) override;
  void SetVisible(Control c, bool visible) override;
  bool IsEnabled(Control c) override;
  void SetEnabled(Control c, bool enabled) override;
  bool IsChecked(Control c) override;
  void SetChecked(Control c, bool checked) override;
  uint32_t GetFontColour(Control c) override;
  void SetFontColour(Control c, uint32_t colour) override;
  uint32_t SystemColour(SysColour colour) override;
  void SetApplicationTitle(const std::string& title) override;
  std::string ApplicationTitle() override;

  void LogClear() override;
  void LogAppend(const std::string& text) override;
  void LogLoad(const std::string& bytes) override;
  std::string LogText() override;
  void LogFont(int height, int width) override;
  void LogBackground(uint32_t colour) override;

  void ListClear() override;
  void ListAdd(const std::string& name) override;
  int ListCount() override;
  int ListIndex() override;
  void ListSelect(int index) override;
  std::string ListText() override;

  void SetProgressRange(int maximum) override;
  void SetProgress(int position) override;
  void MaximizeMain() override;
  void RestoreMain() override;
  void SetCommandMark(Command radio_item, bool marked) override;

  void MessageBox(const std::string& text, const std::string& title, bool owned) override;
  Answer Question(const std::string& text, const std::string& title, const std::string& first,
                  const std::string& second) override;
  std::string BrowseFolder() override;
  bool ChooseColour(uint32_t* colour, uint32_t custom[16]) override;
  void SetClipboardText(const std::string& text) override;
  void DrawScreenText(int x, int y, const std::string& text) override;

  void PostPrivate(PrivateMessage message) override;
  void PumpMessages() override;

  int Scale(int pixels) const;  // a size at 96 DPI, at the system DPI

  // Start-up, in this order: main window (every control in its initial
  // state, not yet shown), then, once the package is read, the background
  // window, then the loop, which shows the main window first.
  void BuildMainWindow(UiEvents& events);
  void BuildBackgroundWindow(bool minimized);
  void RunMessageLoop();

  // Window procedures' side.
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleBackground(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  HWND Hwnd(Control c) const { return hwnd_[static_cast<int>(c)]; }
  HWND Made(Control c);  // its window, made now if it waits to be needed
  void CreateControls(bool viewer_bar);  // the viewer bar's, or all the others
  // Child control `c` in its place, with the GUI font; `style` adds to its
  // own (visible, disabled).
  HWND CreateChild(int c, const char* caption, DWORD style, const int* place);
  int ControlOf(HWND hwnd) const;
  COLORREF BackColour(int c) const;
  void Relayout();
  void FitToText(Control c);  // for the controls sized to their text
  void Dispatch(MSG& msg);
  void ShowMain(int now, int first);  // now if shown, else first when the loop shows it
  void MoveFocus(HWND from, bool back);  // Tab and Shift+Tab
  void ReturnFocus(HWND focus);          // after a box or a dialog
  void PaintBackground(HWND hwnd);
  void FlushDeferred();  // the layout, the log lines and the progress position that wait
  void SetUpLogView(HWND log);  // on the first log view and on each made anew; lays the window out
  void EmptyLogView();          // before the log view's whole text is replaced

  UiEvents* events_ = nullptr;
  HWND hwnd_[static_cast<int>(Control::kCount)] = {};
  COLORREF font_colour_[static_cast<int>(Control::kCount)] = {};
  HWND background_ = nullptr;
  HMENU menu_ = nullptr;
  HMENU groups_[3] = {};  // the radio sub-menus
  HACCEL accelerators_ = nullptr;
  // A control disabled under the focus, and where the focus went instead.
  HWND disabled_focus_ = nullptr;
  HWND focus_instead_ = nullptr;
  // Set before they are read; left out of the constructor (8 bytes each).
  HWND key_window_;  // where the last message dispatched went
  int dpi_;          // the system DPI, read first thing when the main window is built
  bool layout_pending_;  // a docked control came or went; the main window's first layout clears it
  HFONT log_font_ = nullptr;
  COLORREF log_background_ = CLR_INVALID;  // none chosen: the system's
  int show_command_ = SW_SHOWNORMAL;  // how the loop first shows the main window
  std::string application_title_;
  LogView log_view_;          // what the view holds, by the window model's rule
  size_t log_shown_ = 0;      // bytes of it the control has
  size_t log_dropped_ = 0;    // log_view_.Dropped() when the control was last filled
  int progress_pending_ = -1;
  std::string background_title_;
  std::string browse_path_;
};

}  // namespace tessel
