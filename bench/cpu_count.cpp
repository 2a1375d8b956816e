// cpu-count.exe: prints the number of processors Windows reports to a
// program, which is what the installer sizes its pool of workers by;
// scripts/bench checks with it that each run sees the count it was given.
#include <windows.h>

#include <cstdio>

int main() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  std::printf("%lu\n", static_cast<unsigned long>(info.dwNumberOfProcessors));
  return 0;
}
