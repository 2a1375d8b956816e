// The control operations and the dialogs.
#include "platform/win32/win32_windows.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include "platform/window_layout.h"
#include "platform/window_texts.h"

namespace tessel {

namespace {

const char* g_answers[2];  // the question box's button captions, for the hook
HHOOK g_hook;

// Renames the Yes and No buttons of the question box as it opens.
LRESULT CALLBACK RenameAnswers(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wparam);
    SetDlgItemTextA(box, IDYES, g_answers[0]);
    SetDlgItemTextA(box, IDNO, g_answers[1]);
    UnhookWindowsHookEx(g_hook);
    return 0;
  }
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

int CALLBACK CentreFolderDialog(HWND dialog, UINT message, LPARAM, LPARAM) {
  if (message == BFFM_INITIALIZED) {
    RECT r;
    GetWindowRect(dialog, &r);
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  return 0;
}

struct StreamCursor {
  const char* at;
  size_t left;
};

DWORD CALLBACK StreamBytes(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
  StreamCursor* c = reinterpret_cast<StreamCursor*>(cookie);
  size_t n = c->left < static_cast<size_t>(count) ? c->left : static_cast<size_t>(count);
  memcpy(buffer, c->at, n);
  c->at += n;
  c->left -= n;
  *done = static_cast<LONG>(n);
  return 0;
}

// The radio groups of the log menu: first and last command of each.
const Command kGroups[3][2] = {{Command::kMethodNone, Command::kMethodSecond},
                               {Command::kSetAuto, Command::kSetDefault},
                               {Command::kLanguageNone, Command::kLanguageBig5}};

LRESULT Send(HWND h, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return SendMessageA(h, message, wparam, lparam);
}

void ReplaceRange(HWND log, LONG from, LONG to, const char* text) {
  CHARRANGE range = {from, to};
  Send(log, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  Send(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

}  // namespace

std::string Win32Ui::GetText(Control c) {
  if (c == Control::kLogView) FlushDeferred();
  HWND h = Hwnd(c);
  // Double-byte text may take two bytes per counted character.
  std::string text(2 * GetWindowTextLengthA(h) + 1, '\0');
  text.resize(GetWindowTextA(h, &text[0], static_cast<int>(text.size())));
  return text;
}

void Win32Ui::SetText(Control c, const std::string& text) {
  if (c == Control::kLogView) return LogLoad(text);
  SetWindowTextA(Hwnd(c), text.c_str());
  FitToText(c);
}

bool Win32Ui::IsVisible(Control c) { return (GetWindowLongA(Hwnd(c), GWL_STYLE) & WS_VISIBLE) != 0; }

void Win32Ui::SetVisible(Control c, bool visible) {
  HWND h = Made(c);
  ShowWindow(h, visible ? SW_SHOWNA : SW_HIDE);
  // The docked strips move up or down at the next flush: moving them in a
  // shown window repaints them at once, some 40 ms under Wine, which a run
  // shorter than the first look at the queue (a tiny package's) never needs.
  for (const DockedControl& d : kMainDocking)
    if (d.control == c) layout_pending_ = true;
}

bool Win32Ui::IsEnabled(Control c) { return IsWindowEnabled(Hwnd(c)); }
// Disabled under the focus (Setup, as the run starts), a control hands it to
// the next that can take it, and takes it back when enabled again, unless the
// user moved it meanwhile: a disabled focus would leave the keys nowhere.
void Win32Ui::SetEnabled(Control c, bool enabled) {
  HWND h = Hwnd(c);
  HWND focus = GetFocus();
  EnableWindow(h, enabled);
  if (!enabled && focus == h) {
    MoveFocus(h, false);
    disabled_focus_ = h;
    focus_instead_ = GetFocus();
  } else if (enabled && h == disabled_focus_) {
    disabled_focus_ = nullptr;
    if (focus == focus_instead_ && IsWindowVisible(h)) SetFocus(h);
  }
}
bool Win32Ui::IsChecked(Control c) { return Send(Hwnd(c), BM_GETCHECK) == BST_CHECKED; }
void Win32Ui::SetChecked(Control c, bool checked) { Send(Hwnd(c), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED); }
uint32_t Win32Ui::GetFontColour(Control c) { return font_colour_[static_cast<int>(c)]; }

void Win32Ui::SetFontColour(Control c, uint32_t colour) {
  font_colour_[static_cast<int>(c)] = colour;
  InvalidateRect(Hwnd(c), nullptr, TRUE);
}

static_assert(kSysColourInactiveCaption == COLOR_INACTIVECAPTION && kSysColourWindow == COLOR_WINDOW &&
                  kSysColourWindowText == COLOR_WINDOWTEXT && kSysColourInfoBackground == COLOR_INFOBK,
              "the colour names are GetSysColor's indices");
uint32_t Win32Ui::SystemColour(SysColour colour) { return GetSysColor(colour); }
void Win32Ui::SetApplicationTitle(const std::string& title) { application_title_ = title; }
std::string Win32Ui::ApplicationTitle() { return application_title_; }

void Win32Ui::LogClear() {
  EmptyLogView();
  log_view_.Clear();
  log_shown_ = 0;
  log_dropped_ = log_view_.Dropped();
  SetWindowTextA(Hwnd(Control::kLogView), "");
}

// Each insertion makes the control lay out, scroll and repaint, which costs a
// millisecond under Wine; lines wait for the next look at the message queue
// (or a read of the text) and go in together, painted once.
void Win32Ui::LogAppend(const std::string& text) { log_view_.Append(text); }

void Win32Ui::FlushDeferred() {
  if (layout_pending_) Relayout();
  if (progress_pending_ >= 0) {
    Send(Hwnd(Control::kProgressBar), PBM_SETPOS, progress_pending_);
    progress_pending_ = -1;
  }
  // Wine's rich edit keeps some 250 bytes for each character of these lines
  // (a script run with glyphs and widths for every piece of a path) and lays
  // out every line it is given: 200,000 files would need gigabytes. The view
  // holds what log_view_ keeps: the new lines go at the end, or, once the
  // front has gone, the kept text goes in anew.
  const std::string& text = log_view_.Text();
  bool anew = log_view_.Dropped() != log_dropped_;
  if (!anew && log_shown_ == text.size()) return;
  HWND log = Hwnd(Control::kLogView);
  Send(log, WM_SETREDRAW, FALSE, 0);
  ReplaceRange(log, anew ? 0 : -1, -1, text.c_str() + (anew ? 0 : log_shown_));
  Send(log, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(log, nullptr, FALSE);
  log_shown_ = text.size();
  log_dropped_ = log_view_.Dropped();
}

void Win32Ui::LogLoad(const std::string& bytes) {
  EmptyLogView();
  log_view_.Load(bytes);
  log_shown_ = bytes.size();
  log_dropped_ = log_view_.Dropped();
  StreamCursor cursor = {bytes.data(), bytes.size()};
  EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(&cursor), 0, StreamBytes};
  Send(Hwnd(Control::kLogView), EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&stream));
}

std::string Win32Ui::LogText() { return GetText(Control::kLogView); }

void Win32Ui::LogFont(int height, int width) {
  HFONT old = log_font_;
  log_font_ = CreateFontA(height, width, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
  Send(Hwnd(Control::kLogView), WM_SETFONT, reinterpret_cast<WPARAM>(log_font_), TRUE);
  if (old) DeleteObject(old);
}

void Win32Ui::LogBackground(uint32_t colour) {
  log_background_ = colour;
  Send(Hwnd(Control::kLogView), EM_SETBKGNDCOLOR, 0, colour);
}

void Win32Ui::ListClear() { Send(Hwnd(Control::kFileList), CB_RESETCONTENT); }
void Win32Ui::ListAdd(const std::string& name) {
  Send(Made(Control::kFileList), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}
int Win32Ui::ListCount() { return static_cast<int>(Send(Hwnd(Control::kFileList), CB_GETCOUNT)); }
int Win32Ui::ListIndex() { return static_cast<int>(Send(Hwnd(Control::kFileList), CB_GETCURSEL)); }
void Win32Ui::ListSelect(int index) { Send(Hwnd(Control::kFileList), CB_SETCURSEL, index); }
std::string Win32Ui::ListText() { return GetText(Control::kFileList); }

void Win32Ui::SetProgressRange(int maximum) {
  FlushDeferred();  // a position waiting is taken in the range it was set in
  Send(Hwnd(Control::kProgressBar), PBM_SETRANGE32, 0, maximum);
}
// A step makes the bar repaint at once, some ten server round trips under
// Wine; the position waits for the next look at the queue like the log lines.
void Win32Ui::SetProgress(int position) { progress_pending_ = position; }

// Before the loop has shown the main window, only remember how to show it.
void Win32Ui::ShowMain(int now, int first) {
  if (IsVisible(Control::kMainWindow)) ShowWindow(Hwnd(Control::kMainWindow), now);
  show_command_ = first;
}
void Win32Ui::MaximizeMain() { ShowMain(SW_MAXIMIZE, SW_SHOWMAXIMIZED); }
void Win32Ui::RestoreMain() { ShowMain(SW_RESTORE, SW_SHOWNORMAL); }

void Win32Ui::SetCommandMark(Command radio_item, bool marked) {
  UINT id = kCommandBase + static_cast<int>(radio_item);
  for (int g = 0; g < 3; ++g) {
    if (radio_item < kGroups[g][0] || radio_item > kGroups[g][1]) continue;
    if (marked)
      CheckMenuRadioItem(groups_[g], kCommandBase + static_cast<int>(kGroups[g][0]),
                         kCommandBase + static_cast<int>(kGroups[g][1]), id, MF_BYCOMMAND);
    else
      CheckMenuItem(groups_[g], id, MF_BYCOMMAND | MF_UNCHECKED);
  }
}

// A box or a dialog takes the focus with it, and the main window gets it
// back, not the control: it comes back to the control the user was on, or
// the next one that can take it.
void Win32Ui::ReturnFocus(HWND focus) {
  if (ControlOf(focus) <= 0) return;
  if (IsWindowVisible(focus) && IsWindowEnabled(focus))
    SetFocus(focus);
  else
    MoveFocus(focus, false);
}

void Win32Ui::MessageBox(const std::string& text, const std::string& title, bool owned) {
  FlushDeferred();  // the box's own loop shows the log as it stands
  HWND focus = GetFocus();
  // An owner-less box still holds the program's windows while it is open.
  MessageBoxA(owned ? Hwnd(Control::kMainWindow) : nullptr, text.c_str(), title.c_str(),
              owned ? MB_SETFOREGROUND : MB_TASKMODAL);
  ReturnFocus(focus);
}

Answer Win32Ui::Question(const std::string& text, const std::string& title, const std::string& first,
                         const std::string& second) {
  FlushDeferred();
  g_answers[0] = first.c_str();
  g_answers[1] = second.c_str();
  g_hook = SetWindowsHookExA(WH_CBT, RenameAnswers, nullptr, GetCurrentThreadId());
  HWND focus = GetFocus();
  int answer = MessageBoxA(Hwnd(Control::kMainWindow), text.c_str(), title.c_str(), MB_YESNO | MB_SETFOREGROUND);
  ReturnFocus(focus);
  return answer == IDYES ? Answer::kFirst : answer == IDNO ? Answer::kSecond : Answer::kNone;
}

std::string Win32Ui::BrowseFolder() {
  FlushDeferred();
  char path[MAX_PATH];
  BROWSEINFOA bi = {};
  bi.hwndOwner = Hwnd(Control::kMainWindow);
  bi.pszDisplayName = path;
  bi.lpszTitle = kFolderDialogTitle;
  bi.lpfn = CentreFolderDialog;
  UseCom();
  HWND focus = GetFocus();
  LPITEMIDLIST items = SHBrowseForFolderA(&bi);
  ReturnFocus(focus);
  if (items) {
    if (SHGetPathFromIDListA(items, path) && path[0]) browse_path_ = path;
    CoTaskMemFree(items);
  }
  return browse_path_;
}

bool Win32Ui::ChooseColour(uint32_t* colour, uint32_t custom[16]) {
  FlushDeferred();
  CHOOSECOLORA cc = {};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = Hwnd(Control::kMainWindow);
  cc.rgbResult = *colour;
  cc.lpCustColors = reinterpret_cast<COLORREF*>(custom);
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  // Loaded here, its one use: as an import it brings comdlg32, winspool and
  // compstui into every run, some 5 ms of start-up under Wine. A known DLL:
  // the name alone loads the system's copy, never one beside the package.
  typedef BOOL(WINAPI * Choose)(CHOOSECOLORA*);
  Choose choose = reinterpret_cast<Choose>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("comdlg32"), "ChooseColorA")));
  HWND focus = GetFocus();
  bool chosen = choose && choose(&cc);
  ReturnFocus(focus);
  if (!chosen) return false;
  *colour = cc.rgbResult;
  return true;
}

void Win32Ui::SetClipboardText(const std::string& text) {
  if (!OpenClipboard(Hwnd(Control::kMainWindow))) return;
  EmptyClipboard();
  if (!text.empty()) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (memory) {
      memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
      GlobalUnlock(memory);
      SetClipboardData(CF_TEXT, memory);
    }
  }
  CloseClipboard();
}

void Win32Ui::DrawScreenText(int x, int y, const std::string& text) {
  HDC dc = GetDC(nullptr);
  // TextOutA is this call without the options; one import less.
  ExtTextOutA(dc, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  ReleaseDC(nullptr, dc);
}

void Win32Ui::PostPrivate(PrivateMessage message) {
  PostMessageA(Hwnd(Control::kMainWindow), WM_USER + message, 0, 0);
}

}  // namespace tessel
