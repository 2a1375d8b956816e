// hold-desktop.exe: keeps the Wine session's desktop up while the benchmark
// runs. Under Wine the first window of a session starts explorer.exe (about
// 0.15 s) and the desktop closes again a second after its last window; on
// Windows it is always there. Both installers open windows, so without this
// each timed run would pay for a desktop start depending only on how long
// the previous run was ago. Ends when it is killed.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  GetDesktopWindow();  // attaches to the desktop, starting it if need be
  for (;;) Sleep(INFINITE);
}
