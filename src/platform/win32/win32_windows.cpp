// Building the main window and the background window, their window
// procedures and the message loop.
#include "platform/win32/win32_windows.h"

#include <commctrl.h>
#include <richedit.h>

#include "platform/window_background.h"
#include "platform/window_layout.h"
#include "platform/window_texts.h"

namespace tessel {

namespace {

Win32Ui* g_ui;  // one user interface per process; the window procedures reach it here

constexpr const char* kWindowClass = "Tessel";
constexpr const char* kBackgroundClass = "TesselBackground";
constexpr int Sys(int index) { return kSystemColour | index; }

enum Kind : uint8_t { kNone, kStatic, kButton, kEdit, kCombo, kRich, kProgress, kPanel };
const char* const kClassNames[] = {nullptr, "STATIC", "BUTTON", "EDIT", "COMBOBOX", RICHEDIT_CLASSA,
                                   PROGRESS_CLASSA, kWindowClass};

// The controls' background colours, named by index in the table below;
// kParent takes the parent's background.
enum Paint : uint8_t { kLime, kFace, kWindow, kWindowText, kParent };
const int kPaints[] = {RGB(0, 255, 0), Sys(COLOR_BTNFACE), Sys(COLOR_WINDOW), Sys(COLOR_WINDOWTEXT)};

struct Geometry {
  Kind kind;
  uint8_t parent;  // a Control
  Paint back;      // the font colour is the window model's (ControlInit)
  DWORD style;
  short place[4];  // x, y, width, height at 96 DPI; width 0: sized to the text; docked ones get theirs later
};

constexpr uint8_t M = static_cast<uint8_t>(Control::kMainWindow), V = static_cast<uint8_t>(Control::kViewerBar),
                  S = static_cast<uint8_t>(Control::kSetupPanel);
constexpr DWORD kCheck = BS_CHECKBOX, kAutoCheck = BS_AUTOCHECKBOX;

// Indexed by Control. Docked controls get their place from the layout.
const Geometry kGeometry[] = {
    {kNone, M, kFace, 0, 0, 0, kMainClientWidth, kMainClientHeight},  // its client area
    {kStatic, M, kLime, SS_CENTERIMAGE | WS_BORDER, 0, 0, 1, 1},  // info label
    {kPanel, M, kFace, WS_CLIPCHILDREN, 0, 0, 1, 1},            // viewer bar
    {kPanel, M, kLime, WS_CLIPCHILDREN, 0, 0, 1, 1},            // setup panel
    {kRich, M, kWindow, WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL, 0, 0,
     1, 1},
    {kProgress, M, kParent, 0, 0, 0, 1, 1},
    {kStatic, M, kParent, 0, 456, 32, 0, 0},  // Label7
    {kStatic, M, kParent, 0, 480, 56, 0, 0},
    {kStatic, M, kParent, 0, 488, 112, 0, 0},
    {kCombo, V, kWindow, CBS_DROPDOWNLIST | CBS_SORT | CBS_NOINTEGRALHEIGHT | WS_VSCROLL, 1, 5, 548, 300},
    {kButton, V, kParent, 0, 549, 5, 48, 22},
    {kButton, V, kParent, 0, 613, 5, 48, 22},
    {kStatic, S, kParent, 0, 333, 125, 0, 0},  // copyright label
    {kStatic, S, kParent, 0, 461, 69, 177, 22},
    {kStatic, S, kParent, SS_NOTIFY, 29, 5, 265, 22},  // accept label
    {kStatic, S, kParent, 0, 5, 101, 657, 25},
    {kButton, S, kParent, 0, 477, 29, 89, 22},
    {kButton, S, kParent, 0, 141, 58, 81, 22},
    {kEdit, S, kWindow, ES_AUTOHSCROLL, 29, 29, 425, 22},
    {kButton, S, kParent, 0, 237, 61, 129, 22},
    {kButton, S, kWindowText, kCheck, 29, 5, 233, 22},
    {kButton, S, kParent, kAutoCheck, 29, 61, 0, 22},
    {kButton, S, kParent, 0, 573, 29, 48, 22},
    {kButton, S, kParent, 0, 373, 61, 80, 22},
};
static_assert(sizeof kGeometry / sizeof kGeometry[0] == static_cast<int>(Control::kCount), "one row per control");

// The shortcut key of each command: with Ctrl up to kExtract, with Alt after it.
const WORD kShortcutKeys[] = {'R',    VK_F1, VK_F2, VK_F3, VK_F4, VK_F5, VK_F10, 'A', VK_SUBTRACT, VK_ADD,
                              VK_F6,  VK_F7, VK_F8, 'E',   'A',   'D',   'N',    'G', 'B'};
constexpr int kCommandCount = static_cast<int>(Command::kCount);
constexpr WORD kFocusNext = kCommandBase + kCommandCount;  // Tab; Shift+Tab is the next id
static_assert(sizeof kShortcutKeys / sizeof kShortcutKeys[0] == kCommandCount, "one key per command");

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return g_ui->Handle(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK BackgroundProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return g_ui->HandleBackground(hwnd, message, wparam, lparam);
}

HFONT GuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// By its full path in the system folder, whatever search the system does:
// by name alone older systems take a DLL from the package's own folder first
// (a downloads folder, say), and a planted one would run with the
// installer's rights. For the DLLs Windows does not keep as known DLLs.
HMODULE LoadSystemDll(const char* name) {
  char path[MAX_PATH + 16];
  UINT n = GetSystemDirectoryA(path, MAX_PATH);
  if (n - 1 >= MAX_PATH - 1) return nullptr;
  path[n] = '\\';
  lstrcpyA(path + n + 1, name);
  return LoadLibraryA(path);
}

void Register(const char* name, WNDPROC proc) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

// `size` is the font's cell height and average width at 96 DPI.
void DrawBackgroundText(HDC dc, const std::string& text, int size, int weight, RECT r, UINT format) {
  size = g_ui->Scale(size);
  HFONT font = CreateFontA(size, size, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

// The bar and the three controls in it (a range check: 68 stored bytes less
// than reading the parent from the table).
static_assert(static_cast<int>(Control::kNextButton) - static_cast<int>(Control::kFileList) == 2,
              "the viewer bar's controls follow each other");
bool InViewerBar(int c) { return c == V || static_cast<unsigned>(c - static_cast<int>(Control::kFileList)) < 3; }

}  // namespace

// The window is laid out in 96-DPI pixels and drawn at the system DPI,
// rounded as MulDiv rounds (the sizes are all positive) without its import.
// Out of line: inlined at its dozen uses it cost 20 bytes more.
__attribute__((noinline)) int Win32Ui::Scale(int pixels) const { return (pixels * dpi_ + 48) / 96; }

// No window (no focus, say) is no control, whatever has not been made yet.
int Win32Ui::ControlOf(HWND hwnd) const {
  for (int i = 0; i < static_cast<int>(Control::kCount); ++i)
    if (hwnd_[i] == hwnd && hwnd) return i;
  return -1;
}

// The viewer bar and its controls wait until the viewer fills the list or
// shows the bar, which most runs never do: the drop-down list's pop-up
// window made every start-up some 12 ms slower under Wine. Not made yet, they
// count as hidden and the list as empty (every reader of the list asks its
// count first), so the layout and the Tab ring pass over them; made later,
// the bar goes to the bottom of the main window's children, none of which
// it overlaps.
HWND Win32Ui::Made(Control c) {
  if (!Hwnd(c)) CreateControls(true);
  return Hwnd(c);
}

COLORREF Win32Ui::BackColour(int c) const {
  Paint back = kGeometry[c].back;
  return back == kParent ? BackColour(kGeometry[c].parent) : ResolveColour(kPaints[back]);
}

void Win32Ui::Relayout() {
  layout_pending_ = false;
  RECT client;
  GetClientRect(Hwnd(Control::kMainWindow), &client);
  DockItem items[kMainDockCount];
  DockRect places[kMainDockCount];
  for (int i = 0; i < kMainDockCount; ++i) {
    items[i] = kMainDocking[i].item;
    items[i].height = Scale(items[i].height);
    items[i].visible = IsVisible(kMainDocking[i].control);
  }
  DockLayout(client.right, client.bottom, items, kMainDockCount, places);
  for (int i = 0; i < kMainDockCount; ++i)
    MoveWindow(Hwnd(kMainDocking[i].control), places[i].left, places[i].top, places[i].width, places[i].height,
               TRUE);
}

void Win32Ui::FitToText(Control c) {
  const Geometry& g = kGeometry[static_cast<int>(c)];
  if (g.place[2] != 0) return;
  HWND h = Hwnd(c);
  std::string text = GetText(c);
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, GuiFont());
  RECT r = {0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // A check box needs room for its box besides the text.
  bool box = g.kind == kButton;
  SetWindowPos(h, nullptr, 0, 0, r.right + (box ? Scale(20) : 0), box ? Scale(g.place[3]) : r.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// In creation order, those of the viewer bar or all the others.
void Win32Ui::CreateControls(bool viewer_bar) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (int n = 0; n < kInitialControlCount; ++n) {
    const ControlInit& init = kInitialControls[n];
    int c = static_cast<int>(init.control);
    if (InViewerBar(c) != viewer_bar) continue;
    const Geometry& g = kGeometry[c];
    int place[4];  // at the system DPI
    for (int k = 0; k < 4; ++k) place[k] = Scale(g.place[k]);
    font_colour_[c] = ResolveColour(init.font_colour);
    const char* caption = init.caption ? init.caption
                          : init.control == Control::kLogView ? kBuiltInLicence
                                                              : kBuiltInCopyright;
    if (init.control == Control::kLogView) {
      log_view_.Load(caption);
      log_shown_ = log_view_.Text().size();
    }
    if (g.kind == kNone) {
      // Centred on the screen by its outer size.
      DWORD style = (WS_OVERLAPPEDWINDOW & ~WS_MINIMIZEBOX) | WS_CLIPCHILDREN;
      RECT outer = {0, 0, place[2], place[3]};
      AdjustWindowRect(&outer, style, FALSE);
      int width = outer.right - outer.left, height = outer.bottom - outer.top;
      hwnd_[c] = CreateWindowExA(0, kWindowClass, caption, style, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr,
                                 instance, nullptr);
      continue;
    }
    CreateChild(c, caption, (init.visible ? WS_VISIBLE : 0) | (init.enabled ? 0 : WS_DISABLED), place);
    FitToText(init.control);
  }
}

HWND Win32Ui::CreateChild(int c, const char* caption, DWORD style, const int* place) {
  const Geometry& g = kGeometry[c];
  DWORD ex = (g.kind == kEdit || g.kind == kRich) ? WS_EX_CLIENTEDGE : 0;
  HWND h = CreateWindowExA(ex, kClassNames[g.kind], caption, WS_CHILD | WS_CLIPSIBLINGS | g.style | style, place[0],
                           place[1], place[2], place[3], hwnd_[g.parent],
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlIdBase + c)),
                           GetModuleHandleA(nullptr), nullptr);
  hwnd_[c] = h;
  SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(GuiFont()), FALSE);
  return h;
}

void Win32Ui::BuildMainWindow(UiEvents& events) {
  g_ui = this;
  events_ = &events;
  // By name: the manifest's version 6 comes from the side-by-side store, and
  // the entry limited every other search to the system folder. Not imported,
  // as no DLL is that Windows does not keep as a known DLL: imports load
  // before the entry can limit anything.
  typedef BOOL(WINAPI * InitControls)(const INITCOMMONCONTROLSEX*);
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
  if (InitControls init = reinterpret_cast<InitControls>(
          reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("comctl32"), "InitCommonControlsEx"))))
    init(&icc);
  LoadSystemDll("riched20.dll");
  Register(kWindowClass, WindowProc);
  Register(kBackgroundClass, BackgroundProc);
  // The stock GUI font already comes at this DPI; the pixels are scaled here.
  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  // The log menu with its radio groups and the matching shortcut keys.
  menu_ = CreatePopupMenu();
  HMENU sub = nullptr;
  int place = 0;
  ACCEL keys[kCommandCount + 2];
  for (int i = 0; i < kCommandCount; ++i) {
    if (kMenuPlace[i] != place) {
      place = kMenuPlace[i];
      if (place) {
        sub = CreatePopupMenu();
        AppendMenuA(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), kSubMenuCaptions[place]);
        if (place >= 2) groups_[place - 2] = sub;
      }
    }
    UINT id = kCommandBase + i;
    AppendMenuA(place ? sub : menu_, MF_STRING, id, kMenuCaptions[i]);
    keys[i].fVirt = FVIRTKEY | (i > static_cast<int>(Command::kExtract) ? FALT : FCONTROL);
    keys[i].key = kShortcutKeys[i];
    keys[i].cmd = static_cast<WORD>(id);
  }
  // Tab and Shift+Tab after the commands: the table tells the Shift state.
  keys[kCommandCount] = {FVIRTKEY, VK_TAB, kFocusNext};
  keys[kCommandCount + 1] = {FVIRTKEY | FSHIFT, VK_TAB, kFocusNext + 1};
  accelerators_ = CreateAcceleratorTableA(keys, kCommandCount + 2);
  for (Command first : {Command::kMethodNone, Command::kSetAuto, Command::kLanguageNone}) SetCommandMark(first, true);
  SetMenuDefaultItem(groups_[0], kCommandBase + static_cast<int>(Command::kMethodNone), FALSE);

  CreateControls(false);

  // The accept check box lies above the wider accept label: a click on the
  // box reaches the box, one beside it the label, and both run the toggle.
  SetWindowPos(Hwnd(Control::kAcceptLabel), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Themed check boxes ignore the text colour. uxtheme takes msimg32 when it
  // first draws, and Wine's copy looks for it by name in the program's
  // folder first, whatever the entry limited; loaded here, the one in the
  // system folder is the one it finds.
  LoadSystemDll("msimg32.dll");
  typedef HRESULT(WINAPI * SetTheme)(HWND, LPCWSTR, LPCWSTR);
  if (SetTheme set_theme = reinterpret_cast<SetTheme>(
          reinterpret_cast<void*>(GetProcAddress(LoadSystemDll("uxtheme.dll"), "SetWindowTheme")))) {
    set_theme(Hwnd(Control::kAcceptCheck), L"", L"");
    set_theme(Hwnd(Control::kSkipCrcCheck), L"", L"");
  }

  SetUpLogView(Hwnd(Control::kLogView));
}

void Win32Ui::SetUpLogView(HWND log) {
  if (log_font_) SendMessageA(log, WM_SETFONT, reinterpret_cast<WPARAM>(log_font_), FALSE);
  if (log_background_ != CLR_INVALID) SendMessageA(log, EM_SETBKGNDCOLOR, 0, log_background_);
  SendMessageA(log, EM_EXLIMITTEXT, 0, 10485760);
  SendMessageA(log, EM_AUTOURLDETECT, TRUE, 0);
  SendMessageA(log, EM_SETEVENTMASK, 0, ENM_LINK);
  SendMessageA(log, EM_SETLANGOPTIONS, 0, SendMessageA(log, EM_GETLANGOPTIONS, 0, 0) | IMF_AUTOKEYBOARD);
  Relayout();
}

// Wine's rich edit deletes text a run at a time and looks each run up from
// the top of the text, and a binary file breaks into runs of a character or
// two: emptying a view that held 700 KB of one took over a minute, and the
// cost grows with the square of the size. Destroying the control frees
// it all at once, so a view holding more than this is replaced by a new,
// empty one with the same settings.
constexpr size_t kRemakeLogViewAbove = 16384;

void Win32Ui::EmptyLogView() {
  if (log_shown_ <= kRemakeLogViewAbove) return;
  constexpr int c = static_cast<int>(Control::kLogView);
  HWND old = hwnd_[c];
  bool focused = GetFocus() == old;
  // Its default handling destroys the window: one import less than DestroyWindow.
  SendMessageA(old, WM_CLOSE, 0, 0);
  // Docked at once by SetUpLogView's layout.
  const int nowhere[4] = {0, 0, 0, 0};
  HWND log = CreateChild(c, "", WS_VISIBLE, nowhere);
  SetUpLogView(log);
  if (focused) SetFocus(log);
  log_shown_ = 0;
}

LRESULT Win32Ui::Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND main = Hwnd(Control::kMainWindow);
  switch (message) {
    case WM_COMMAND: {
      if (!lparam) {  // a menu item or its shortcut key
        unsigned command = LOWORD(wparam) - kCommandBase;
        if (command < static_cast<unsigned>(kCommandCount)) events_->OnCommand(static_cast<Command>(command));
        else if (command < static_cast<unsigned>(kCommandCount + 2)) MoveFocus(key_window_, command > kCommandCount);
        return 0;
      }
      int c = ControlOf(reinterpret_cast<HWND>(lparam));
      if (c == static_cast<int>(Control::kFileList)) {
        if (HIWORD(wparam) == CBN_SELCHANGE) events_->OnListChange();
      } else if (c >= 0 && HIWORD(wparam) == BN_CLICKED) {
        // The accept check box has no action of its own: it is the label's area.
        events_->OnClick(c == static_cast<int>(Control::kAcceptCheck) ? Control::kAcceptLabel
                                                                      : static_cast<Control>(c));
      }
      return 0;
    }
    case WM_NOTIFY: {
      const ENLINK* link = reinterpret_cast<const ENLINK*>(lparam);
      if (link->nmhdr.code == EN_LINK && (link->msg == WM_LBUTTONDOWN || link->msg == WM_RBUTTONDOWN)) {
        std::string text(2 * (link->chrg.cpMax - link->chrg.cpMin) + 1, '\0');
        TEXTRANGEA range = {link->chrg, &text[0]};
        text.resize(SendMessageA(link->nmhdr.hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)));
        events_->OnLink(text);
      }
      break;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wparam) == Hwnd(Control::kLogView)) {
        POINT at;
        GetCursorPos(&at);
        TrackPopupMenu(menu_, TPM_RIGHTBUTTON, at.x, at.y, 0, main, nullptr);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      int c = ControlOf(reinterpret_cast<HWND>(lparam));
      // The drop-down part of the file list box is a window of its own.
      if (c < 0 && message == WM_CTLCOLORLISTBOX) c = static_cast<int>(Control::kFileList);
      if (c < 0) break;
      HDC dc = reinterpret_cast<HDC>(wparam);
      COLORREF back = BackColour(c);
      SetTextColor(dc, font_colour_[c]);
      SetBkColor(dc, back);
      SetDCBrushColor(dc, back);
      return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    case WM_ERASEBKGND: {
      int c = ControlOf(hwnd);
      if (c < 0) break;
      HDC dc = reinterpret_cast<HDC>(wparam);
      RECT r;
      GetClientRect(hwnd, &r);
      SetDCBrushColor(dc, BackColour(c));
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      if (hwnd != main) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);  // the panels' raised edge
      return 1;
    }
    case WM_SIZE:
      if (hwnd == main) Relayout();
      break;

    case WM_CLOSE:
      events_->OnClose();
      return 0;
    case WM_USER + kRunUninstallMessage:
    case WM_USER + kRunInstallMessage:
      if (hwnd != main) break;
      events_->OnPrivateMessage(static_cast<PrivateMessage>(message - WM_USER));
      return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

void Win32Ui::BuildBackgroundWindow(bool minimized) {
  DWORD style = WS_OVERLAPPEDWINDOW | WS_DISABLED;
  RECT outer = {0, 0, 808, 606};  // client area in the restored state
  AdjustWindowRect(&outer, style, FALSE);
  background_ = CreateWindowExA(0, kBackgroundClass, kMainCaption, style, 170, 69, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!IsVisible(Control::kUninstallButton)) {
    ShowWindow(background_, SW_SHOWMAXIMIZED);
    if (minimized) ShowWindow(background_, SW_SHOWMINNOACTIVE);
  }
  background_title_ = GetText(Control::kMainWindow);
  SetWindowTextA(background_, background_title_.c_str());
}

void Win32Ui::PaintBackground(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!IsVisible(Control::kUninstallButton)) {
    int64_t r = BackgroundComponent(GetText(Control::kBackgroundRed));
    int64_t g = BackgroundComponent(GetText(Control::kBackgroundGreen));
    int64_t b = BackgroundComponent(GetText(Control::kBackgroundBlue));
    RECT client, outer;
    GetClientRect(hwnd, &client);
    for (int k = 0; k < kBandCount; ++k) {
      RECT band = {0, BandEdge(k, client.bottom), client.right, BandEdge(k + 1, client.bottom)};
      SetBkColor(dc, BandColour(k, r, g, b));
      ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &band, nullptr, 0, nullptr);
    }
    // The texts are placed by the outer size, frame included.
    GetWindowRect(hwnd, &outer);
    int w = outer.right - outer.left, h = outer.bottom - outer.top;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetFontColour(Control::kBackgroundRed));
    DrawBackgroundText(dc, background_title_, 44, FW_BOLD, {10, 10, w, h / 2}, 0);
    // The copyright's strip grows with its font, or the line drops off the screen.
    DrawBackgroundText(dc, GetText(Control::kCopyrightLabel), 14, FW_NORMAL, {10, h - Scale(50), w, h}, DT_RIGHT);
  }
  EndPaint(hwnd, &ps);
}

LRESULT Win32Ui::HandleBackground(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintBackground(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_WINDOWPOSCHANGING: {
      // Stay right behind the main window whatever brings this one forward.
      WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(lparam);
      HWND main = Hwnd(Control::kMainWindow);
      if (main && !(pos->flags & SWP_NOZORDER)) pos->hwndInsertAfter = main;
      break;
    }
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Tab walks the controls in this order, Shift+Tab backwards, passing over
// the hidden and the disabled ones. The accept check box takes the focus for
// the accept label under it (Space on it runs the toggle, as a click does).
// The log view is in the ring, so the licence or a shown file can be read by
// keys; a focus outside the ring counts as the log view's, so the first Tab
// lands on the accept check box.
const uint8_t kTabOrder[] = {
    static_cast<uint8_t>(Control::kLogView),      static_cast<uint8_t>(Control::kAcceptCheck),
    static_cast<uint8_t>(Control::kFolderEdit),   static_cast<uint8_t>(Control::kBrowseButton),
    static_cast<uint8_t>(Control::kHelpButton),   static_cast<uint8_t>(Control::kSkipCrcCheck),
    static_cast<uint8_t>(Control::kViewButton),   static_cast<uint8_t>(Control::kSetupButton),
    static_cast<uint8_t>(Control::kUninstallButton), static_cast<uint8_t>(Control::kFileList),
    static_cast<uint8_t>(Control::kPreviousButton), static_cast<uint8_t>(Control::kNextButton)};
constexpr int kTabCount = sizeof kTabOrder;

void Win32Ui::MoveFocus(HWND from, bool back) {
  int at = 0;
  for (int i = 0; i < kTabCount; ++i)
    if (hwnd_[kTabOrder[i]] == from) at = i;
  for (int step = 0; step < kTabCount; ++step) {
    at += back ? -1 : 1;
    if (at < 0) at = kTabCount - 1;
    if (at == kTabCount) at = 0;
    HWND h = hwnd_[kTabOrder[at]];
    if (IsWindowVisible(h) && IsWindowEnabled(h)) {
      SetFocus(h);
      return;
    }
  }
}

// The dialog manager would do the keys, but it asks DM_GETDEFID, which is
// WM_USER, the uninstall message; so Tab and Enter are handled here.
void Win32Ui::Dispatch(MSG& msg) {
  key_window_ = msg.hwnd;  // for Tab, which comes back as a command
  // Enter presses the focused push button as Space does.
  if ((msg.message | 1) == WM_KEYUP && msg.wParam == VK_RETURN &&
      (SendMessageA(msg.hwnd, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
    msg.wParam = VK_SPACE;
  if (!TranslateAcceleratorA(Hwnd(Control::kMainWindow), accelerators_, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The long loops ask before every chunk they read, and each look costs Wine
// several server round trips, a yield of the time slice and the repaints it
// lets through; a look every 40 ms keeps the windows as responsive to a person.
// Putting the waiting log lines in costs most: Wine's rich edit lays out the
// batch's last rows (as many as the view keeps) and repaints its view, 20 to
// 30 ms a time in a run of small files when it kept 8 KiB, so that happens
// twice a second (four times a second cost 10,000 small files about a second
// more).
constexpr DWORD kPumpInterval = 40;   // ms
constexpr DWORD kDrawInterval = 500;  // ms

void Win32Ui::PumpMessages() {
  static DWORD last, drawn;
  // A file loop's workers read and decode through the same calls; the
  // windows are the window thread's alone.
  if (GetWindowThreadProcessId(Hwnd(Control::kMainWindow), nullptr) != GetCurrentThreadId()) return;
  log_view_.EndWhole();
  DWORD now = GetTickCount();
  // The first look waits its turn too: the windows' first paint costs some
  // 70 ms under Wine, and a run as short as a tiny package's ends before it.
  if (!last) last = now;
  if (now - last < kPumpInterval) return;
  last = now;
  if (now - drawn >= kDrawInterval) {
    drawn = now;
    FlushDeferred();
  }
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) Dispatch(msg);
}

void Win32Ui::RunMessageLoop() {
  HWND main = Hwnd(Control::kMainWindow);
  FlushDeferred();  // shown as laid out
  ShowWindow(main, show_command_);
  SetForegroundWindow(main);
  MSG msg;
  for (;;) {
    FlushDeferred();  // what a run logged shows before the loop waits
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
    Dispatch(msg);
  }
}

}  // namespace tessel
